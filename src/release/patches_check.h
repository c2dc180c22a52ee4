#pragma once
// A release's patches file checked against its index: each patch one Zstandard frame of its entry's size
// where the index puts it, and, given the previous release, applied to the previous file it names and
// compared with the entry's content hash.

#include "formats/release_index.h"
#include "formats/zstd_patch.h"
#include "release/pack.h"
#include "release/patches.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace zento::release {

enum class PatchesCheckError {
    Size,      // count: the patches file's bytes, expected: the index's
    NotAFrame, // name: the entry whose patch is not one whole frame stating the entry's size
    Previous,  // name: the entry, previous: why the previous release's file cannot be read
    Apply,     // name: the entry, patch: why its patch does not apply to the previous file
    Content,   // name: the entry, whose patched content has another hash than the index's
};

struct PatchesCheckFailure {
    PatchesCheckError kind = PatchesCheckError::Size;
    std::string name{};
    std::uint64_t count = 0;
    std::uint64_t expected = 0;
    patch::PatchError patch = patch::PatchError::Corrupt;
    PackFailure previous{};
};

struct PatchesChecked {
    std::size_t patches = 0;
    std::size_t applied = 0; // to the previous release's file that the patch names
};

// index's patches in patches_file; each applied when previous holds a file of the entry's name with the
// content hash the patch starts from (another content there is no fault: that release is not the one the
// patch was made from).
std::expected<PatchesChecked, PatchesCheckFailure> check_patches(const index::ReleaseIndex& index,
                                                                 std::span<const std::uint8_t> patches_file,
                                                                 const PreviousRelease* previous);

} // namespace zento::release
