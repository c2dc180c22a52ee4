#pragma once
// What an update by the release index does with each entry: keep the installed file, set its execute bit,
// or make it anew from a patch of the installed file, its chunks (the installed ones that match, the others
// fetched) or the whole entry; and which byte ranges that takes from the package and the patches file.

#include "common/content_hash.h"
#include "formats/release_index.h"
#include "update/installed_files.h"
#include "update/range_fetch.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace zento::delta {

// Above this share of the package's bytes to fetch, the whole package is fetched instead: a few ranged
// requests cost more than one stream of the same bytes.
inline constexpr double DELTA_MAX_SHARE = 0.75;
// The changed files' content is assembled and checked in memory before any is written; above this much the
// whole package is fetched and extracted instead, which holds only the package.
inline constexpr std::uint64_t DELTA_HELD_LIMIT = std::uint64_t{1} << 30;

enum class Action {
    Skip,          // a name outside the install folder: nothing is done, as extraction does
    Folder,        // a directory entry: created
    Keep,          // the installed file is the entry's: left alone
    SetExecutable, // the installed file is the entry's but for the execute bit, which is added
    Patch,         // the entry's content made from the installed file and its patch
    Chunks,        // made from the installed file's matching chunks and the other chunks' frames
    Entry,         // the entry's data decoded whole
};

// Where the bytes fetched for a file lie: the package or the patches file.
enum class Origin { Package, Patches };

struct Piece {
    Origin origin = Origin::Package;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool operator==(const Piece&) const = default;
};

// One chunk of a Chunks file: from the installed file at installed_offset, or fetched (its frame).
struct ChunkStep {
    bool installed = false;
    std::uint64_t installed_offset = 0;
    Piece frame{};
};

struct FileStep {
    std::size_t entry = 0;            // in the index
    std::filesystem::path relative{}; // inside the install folder; empty for Skip
    Action action = Action::Skip;
    bool executable = false;         // the file written (or kept) has an execute bit
    Piece piece{};                   // Patch: the patch; Entry: the entry's data
    std::vector<ChunkStep> chunks{}; // Chunks: in order
};

struct Plan {
    std::vector<FileStep> steps; // one per entry, in the index's order
    // Sorted and apart, each the bytes of one piece or frame.
    std::vector<Piece> package_pieces;
    std::vector<Piece> patch_pieces;
    std::uint64_t fetch_bytes = 0; // what the requests for the pieces carry, the gaps they read included
    std::uint64_t held_bytes = 0;  // content made in memory
    std::size_t written = 0;       // steps that write a file
};

// Why the index is no use for this update, and the whole package is fetched.
enum class FullPathReason {
    TooMuchToFetch, // more than DELTA_MAX_SHARE of the package
    TooMuchToHold,  // more than DELTA_HELD_LIMIT of content
    NamesMeet,      // two file entries reach the same file, or one the install folder itself
    PiecesOverlap,  // two entries' data overlap in the package, or two patches in their file
};

// The byte ranges of pieces, in their order.
std::vector<FileRange> file_ranges(std::span<const Piece> pieces);

// The relative path each entry's name gives in the install folder (relative_inside), nothing for one that
// leads out.
std::vector<std::optional<std::filesystem::path>> entry_paths(const index::ReleaseIndex& release);

// The entries whose installed file's chunks are worth knowing: chunked entries whose file is present and
// differs, and which no patch of the release fits, when the release cuts chunks as this updater does.
std::vector<std::size_t> entries_to_chunk(const index::ReleaseIndex& release,
                                          std::span<const InstalledFile> installed);

// The plan over paths (entry_paths), installed (one per entry, hash_installed_files over the paths; anything
// for an entry without one) and chunked (one per entry: chunk_installed_files for those entries_to_chunk
// gives, empty for the others). execute_bits: whether the system keeps them (Windows does not). A file made
// anew is executable when the entry is or the installed file was, since extraction adds the bits to the file
// it overwrites and never takes them away.
std::expected<Plan, FullPathReason> plan_update(const index::ReleaseIndex& release,
                                                std::span<const std::optional<std::filesystem::path>> paths,
                                                std::span<const InstalledFile> installed,
                                                std::span<const std::vector<InstalledChunk>> chunked,
                                                bool execute_bits);

} // namespace zento::delta
