#pragma once
// The patches of a release: for each file whose content differs from the previous release's file of the
// same name, a patch from that file (formats/zstd_patch.h), kept where it is much smaller than the entry;
// the kept ones written one after another into the patches file beside the package, and the index naming,
// per file, the previous content's hash and where its patch lies.

#include "formats/release_index.h"
#include "formats/zstd_patch.h"
#include "release/compress.h"
#include "release/output_folder.h"
#include "release/pack.h"
#include "release/progress.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zento::release {

// A patch is kept when it is at most this share of the entry's compressed length.
inline constexpr double PATCH_KEEP_RATIO = 0.5;
// The references and targets held in memory at once by the threads that make patches, in bytes; a pair
// larger than that is made alone.
inline constexpr std::uint64_t PATCHING_MEMORY_LIMIT = 1ull << 30;

// The previous release's files by name, read from its folder or from its package.
class PreviousRelease {
public:
    static std::expected<PreviousRelease, PackFailure> of_folder(const std::filesystem::path& folder);
    static std::expected<PreviousRelease, PackFailure> of_package(const std::filesystem::path& package);
    PreviousRelease(PreviousRelease&&) noexcept;
    PreviousRelease& operator=(PreviousRelease&&) noexcept;
    ~PreviousRelease();

    // The size of its file named name; nullopt when it has none (a folder's name is none).
    std::optional<std::uint64_t> size_of(std::string_view name) const;
    // The content of its file named name, which size_of knows. Any thread may read.
    std::expected<std::vector<std::uint8_t>, PackFailure> content(std::string_view name) const;

    struct Source;

private:
    explicit PreviousRelease(std::unique_ptr<Source> source);
    std::unique_ptr<Source> source_;
};

struct PatchSummary {
    std::size_t compared = 0; // files of the release that the previous one has with another content
    std::size_t kept = 0;
    std::uint64_t bytes = 0; // of the patches file
};

struct PatchingOptions {
    int level = patch::PATCH_LEVEL;
    unsigned threads = 0; // 0: one per core
    double keep_ratio = PATCH_KEEP_RATIO;
    Progress* progress = nullptr;
};

// The patches of entries against previous. index.entries are the package's, in the order of entries (the
// same names), with their sizes, hashes and compressed lengths. Each kept patch is written to out, one after
// another in the entries' order, and named by its entry's "patch"; index.patches names patches_file when
// one was kept. A file is patched only when the previous release holds a file of its name whose content
// hashes otherwise and the two together fit patch::PATCH_WINDOW_MAX. Every patch kept is applied again and
// its result compared with the file. Fails on a file that cannot be read, one that is not what the index
// says, a patch that cannot be made or does not give the file back, and a write that fails.
std::expected<PatchSummary, PackFailure>
add_patches(index::ReleaseIndex& index, std::span<const PackEntry> entries, const PreviousRelease& previous,
            PartialFile& out, std::string_view patches_file, const PatchingOptions& options);

} // namespace zento::release
