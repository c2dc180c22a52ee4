#pragma once
// The files of a plan made in memory from the installed files and the pieces fetched, each checked whole
// against the index's hash; only once all are, written into the install folder, each as a new file moved over
// the old one.

#include "formats/release_index.h"
#include "update/delta_plan.h"
#include "update/download.h"
#include "update/extract.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace zento {

class StatusSender;

namespace delta {

// The bytes fetched for a plan, each span those of the piece of the same place in the plan's list.
struct FetchedPieces {
    std::vector<std::span<const std::uint8_t>> package;
    std::vector<std::span<const std::uint8_t>> patches;
};

// A file of the plan that could not be made as the index says.
enum class DeltaFailureKind {
    Mismatch,    // name: what the pieces make is not the content the index names (or does not decode)
    SeedChanged, // name: the installed file whose bytes the file is made from changed or went meanwhile
};

struct DeltaFailure {
    DeltaFailureKind kind = DeltaFailureKind::Mismatch;
    std::string name{}; // the entry's, as the index gives it
    bool operator==(const DeltaFailure&) const = default;
};

// One file made in memory: the content of the entry of plan.steps[step].
struct MadeFile {
    std::size_t step = 0;
    PackageBuffer content;
};

// Each file the plan writes, made on up to threads threads and checked by its size and content hash; the
// first failure in the plan's order when any fails.
std::expected<std::vector<MadeFile>, DeltaFailure>
make_files(const Plan& plan, const index::ReleaseIndex& release, const FetchedPieces& fetched,
           const std::filesystem::path& install_dir, unsigned threads);

// The plan carried out over install_dir with the files made: folders created, execute bits added, each
// made file written into a new file in its folder, flushed and renamed over the old one (the running
// updater's own as extraction replaces it). A name below a link is skipped, as extraction skips it. Shows
// "Đang giải nén..." at 88, the count of files written from 88 to 94, "Giải nén xong" at 94.
std::expected<void, ExtractFailure> write_files(const StatusSender& sender, const Plan& plan,
                                                std::span<const MadeFile> made,
                                                const std::filesystem::path& install_dir);

} // namespace delta
} // namespace zento
