/*
 * Walks the index's entries once and tests each patch's slice of the patches file: first by the
 * frame's length and stated size alone, then, when a previous release is given, by rebuilding the
 * file and hashing it. The first failure ends the walk and is returned. A previous release that
 * lacks the file a patch starts from is no failure; it only leaves that patch out of the applied
 * count.
 */
#include "release/patches_check.h"

#include "common/content_hash.h"

#include <zstd.h>

namespace zento::release {
namespace {

bool is_patch_frame(std::span<const std::uint8_t> patch, std::uint64_t size) {
    // zstd reports errors and an unstated size as values at the very top of the integer's range,
    // so they fail these comparisons without a test of their own.
    return ZSTD_findFrameCompressedSize(patch.data(), patch.size()) == patch.size() &&
           ZSTD_getFrameContentSize(patch.data(), patch.size()) == size;
}

// The entry made by its patch from the previous release's file: whether it was (the previous file being the
// one the patch names).
std::expected<bool, PatchesCheckFailure> applied(const index::IndexEntry& entry,
                                                 std::span<const std::uint8_t> patch,
                                                 const PreviousRelease& previous) {
    if (!previous.size_of(entry.name)) {
        return false;
    }
    const auto reference = previous.content(entry.name);
    if (!reference) {
        return std::unexpected(PatchesCheckFailure{
            .kind = PatchesCheckError::Previous, .name = entry.name, .previous = reference.error()});
    }
    // Hashed before patching, so that another previous release counts as not applied instead of
    // failing as a bad patch.
    if (content_hash(*reference) != entry.patch->from) {
        return false;
    }
    // is_patch_frame has already matched this size to the one the frame states.
    std::vector<std::uint8_t> target(entry.size);
    if (auto made = patch::apply_patch(*reference, patch, target); !made) {
        return std::unexpected(
            PatchesCheckFailure{.kind = PatchesCheckError::Apply, .name = entry.name, .patch = made.error()});
    }
    if (content_hash(target) != entry.hash) {
        return std::unexpected(PatchesCheckFailure{.kind = PatchesCheckError::Content, .name = entry.name});
    }
    return true;
}

} // namespace

std::expected<PatchesChecked, PatchesCheckFailure> check_patches(const index::ReleaseIndex& index,
                                                                 std::span<const std::uint8_t> patches_file,
                                                                 const PreviousRelease* previous) {
    // An index without patches expects zero bytes, so a patches file with content is refused there
    // too.
    const std::uint64_t size = index.patches ? index.patches->size : 0;
    if (patches_file.size() != size) {
        return std::unexpected(PatchesCheckFailure{
            .kind = PatchesCheckError::Size, .count = patches_file.size(), .expected = size});
    }
    PatchesChecked checked;
    for (const index::IndexEntry& entry : index.entries) {
        if (!entry.patch) {
            continue;
        }
        ++checked.patches;
        // The parser holds every patch inside the patches file's size.
        const auto patch = patches_file.subspan(entry.patch->offset, entry.patch->length);
        if (!is_patch_frame(patch, entry.size)) {
            return std::unexpected(
                PatchesCheckFailure{.kind = PatchesCheckError::NotAFrame, .name = entry.name});
        }
        if (previous == nullptr) {
            continue;
        }
        const auto made = applied(entry, patch, *previous);
        if (!made) {
            return std::unexpected(made.error());
        }
        // With 5 patches, one of them from a file the previous release holds with other content,
        // patches ends at 5 and applied at 4.
        checked.applied += *made ? 1u : 0u;
    }
    return checked;
}

} // namespace zento::release
