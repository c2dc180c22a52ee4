#pragma once
// Patches between two versions of a file: one Zstandard frame of the new content compressed with the old
// content as its reference prefix, so that whatever the two share costs a match instead of its bytes.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

namespace zento::patch {

// The largest window a patch may need: reference and target together fit in it, or there is no patch.
inline constexpr int PATCH_WINDOW_LOG_MAX = 28;
inline constexpr std::uint64_t PATCH_WINDOW_MAX = std::uint64_t{1} << PATCH_WINDOW_LOG_MAX;

// The level pack makes its patches at: the lowest whose optimal parser finds what the highest does in a
// rebuilt executable (within 1 %), in half the time (bench/results.md).
inline constexpr int PATCH_LEVEL = 16;

// The reason of a refusal, named by to_string.
enum class PatchError {
    TooLarge,       // reference and target together exceed PATCH_WINDOW_MAX
    OverLimit,      // the patch would be larger than the size it was allowed
    Compressor,     // libzstd could not make the patch (out of memory, a parameter refused)
    NotOneFrame,    // the patch is not exactly one whole Zstandard frame
    WrongSize,      // the frame's content size is missing or not the target's size
    WindowTooLarge, // the frame asks for a window above PATCH_WINDOW_MAX
    Corrupt,        // the frame does not decode against the reference, or not to its checksum
};

constexpr std::string_view to_string(PatchError error) {
    switch (error) {
    case PatchError::TooLarge:
        return "the file and its previous version are too large for a patch";
    case PatchError::OverLimit:
        return "the patch would be larger than allowed";
    case PatchError::Compressor:
        return "the patch could not be made";
    case PatchError::NotOneFrame:
        return "the patch is not one whole Zstandard frame";
    case PatchError::WrongSize:
        return "the patch does not make a file of the expected size";
    case PatchError::WindowTooLarge:
        return "the patch needs a window above 256 MiB";
    case PatchError::Corrupt:
        return "the patch is corrupt or was made from another file";
    }
    return "unknown patch error";
}

// Whether a file of target_size has a patch against a reference of reference_size.
constexpr bool patchable(std::uint64_t reference_size, std::uint64_t target_size) {
    return reference_size <= PATCH_WINDOW_MAX && target_size <= PATCH_WINDOW_MAX - reference_size;
}

struct PatchSettings {
    int level = PATCH_LEVEL;
    unsigned threads = 1;            // above 1: libzstd compresses on that many workers
    std::size_t max_size = SIZE_MAX; // a patch that would be larger is given up as soon as it shows
};

// target compressed with reference as its prefix, long-distance matching on, with a window that covers
// both. The frame records the target's size and its checksum, so that a patch applied to another reference
// than its own is refused rather than giving another content.
std::expected<std::vector<std::uint8_t>, PatchError> make_patch(std::span<const std::uint8_t> reference,
                                                                std::span<const std::uint8_t> target,
                                                                const PatchSettings& settings = {});

// patch decoded against reference into target_out, in one call: refused unless the patch is exactly one
// frame whose content size is target_out's size and whose window is at most PATCH_WINDOW_MAX. On a
// refusal target_out holds no meaningful content.
std::expected<void, PatchError> apply_patch(std::span<const std::uint8_t> reference,
                                            std::span<const std::uint8_t> patch,
                                            std::span<std::uint8_t> target_out);

} // namespace zento::patch
