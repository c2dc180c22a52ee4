// Applying a patch: the decompressor side of libzstd only.
#include "common/little_endian.h"
#include "formats/zstd_patch.h"

#include <memory>
#include <zstd.h>

namespace zento::patch {
namespace {

struct FreeDecompressor {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

bool failed(std::size_t result) {
    return ZSTD_isError(result) != 0;
}

// The window a frame asks for, from its header (RFC 8878, 3.1.1.1): the content size of a single-segment
// frame, else what its window descriptor says.
std::uint64_t frame_window(std::span<const std::uint8_t> frame, std::uint64_t content_size) {
    const std::uint8_t descriptor = frame[4];
    if ((descriptor & 0x20) != 0) {
        return content_size;
    }
    const std::uint8_t window = frame[5];
    const std::uint64_t base = std::uint64_t{1} << (10 + (window >> 3));
    return base + base / 8 * (window & 7);
}

// Whether the frame is a Zstandard frame, not a skippable one.
bool zstd_frame(std::span<const std::uint8_t> frame) {
    return le32(frame, 0) == ZSTD_MAGICNUMBER;
}

} // namespace

std::expected<void, PatchError> apply_patch(std::span<const std::uint8_t> reference,
                                            std::span<const std::uint8_t> patch,
                                            std::span<std::uint8_t> target_out) {
    const std::size_t frame_size = ZSTD_findFrameCompressedSize(patch.data(), patch.size());
    if (failed(frame_size) || frame_size != patch.size() || !zstd_frame(patch)) {
        return std::unexpected(PatchError::NotOneFrame);
    }
    const unsigned long long content_size = ZSTD_getFrameContentSize(patch.data(), patch.size());
    if (content_size == ZSTD_CONTENTSIZE_ERROR || content_size == ZSTD_CONTENTSIZE_UNKNOWN ||
        content_size != target_out.size()) {
        return std::unexpected(PatchError::WrongSize);
    }
    if (frame_window(patch, content_size) > PATCH_WINDOW_MAX) {
        return std::unexpected(PatchError::WindowTooLarge);
    }
    const std::unique_ptr<ZSTD_DCtx, FreeDecompressor> context(ZSTD_createDCtx());
    if (context == nullptr ||
        failed(ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, PATCH_WINDOW_LOG_MAX)) ||
        failed(ZSTD_DCtx_refPrefix(context.get(), reference.data(), reference.size()))) {
        return std::unexpected(PatchError::Corrupt);
    }
    const std::size_t written =
        ZSTD_decompressDCtx(context.get(), target_out.data(), target_out.size(), patch.data(), patch.size());
    if (failed(written) || written != target_out.size()) {
        return std::unexpected(PatchError::Corrupt);
    }
    return {};
}

} // namespace zento::patch
