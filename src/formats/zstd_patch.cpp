#include "formats/zstd_patch.h"

#include "common/little_endian.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <memory>
#include <zstd.h>

namespace zento::patch {
namespace {

struct FreeCompressor {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
struct FreeDecompressor {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

bool failed(std::size_t result) {
    return ZSTD_isError(result) != 0;
}

// The smallest window log whose window holds reference and target together; 1 KiB is the format's least.
int window_log_for(std::uint64_t total) {
    constexpr int WINDOW_LOG_MIN = 10;
    const int log = total <= 1 ? 0 : static_cast<int>(std::bit_width(total - 1));
    return std::clamp(log, WINDOW_LOG_MIN, PATCH_WINDOW_LOG_MAX);
}

bool configure(ZSTD_CCtx* context, std::span<const std::uint8_t> reference, std::uint64_t target_size,
               const PatchSettings& settings) {
    const std::pair<ZSTD_cParameter, int> parameters[] = {
        {ZSTD_c_compressionLevel, settings.level},
        {ZSTD_c_windowLog, window_log_for(reference.size() + target_size)},
        {ZSTD_c_enableLongDistanceMatching, 1},
        {ZSTD_c_contentSizeFlag, 1},
        {ZSTD_c_checksumFlag, 1},
        {ZSTD_c_dictIDFlag, 0},
    };
    for (const auto& [parameter, value] : parameters) {
        if (failed(ZSTD_CCtx_setParameter(context, parameter, value))) {
            return false;
        }
    }
    // A libzstd built without threads refuses workers: it compresses on the caller's thread instead.
    if (settings.threads > 1) {
        static_cast<void>(
            ZSTD_CCtx_setParameter(context, ZSTD_c_nbWorkers, static_cast<int>(settings.threads)));
    }
    return !failed(ZSTD_CCtx_setPledgedSrcSize(context, target_size)) &&
           !failed(ZSTD_CCtx_refPrefix(context, reference.data(), reference.size()));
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

bool overlap(std::span<const std::uint8_t> one, std::span<const std::uint8_t> other) {
    const std::less<const std::uint8_t*> before;
    return !one.empty() && !other.empty() && before(one.data(), other.data() + other.size()) &&
           before(other.data(), one.data() + one.size());
}

std::expected<std::vector<std::uint8_t>, PatchError>
compress(ZSTD_CCtx* context, std::span<const std::uint8_t> target, std::size_t max_size) {
    // Streamed into a buffer grown step by step, so that a patch going over its limit stops being made there.
    const std::size_t step = ZSTD_CStreamOutSize() * 8;
    std::vector<std::uint8_t> patch;
    ZSTD_inBuffer in{target.data(), target.size(), 0};
    for (std::size_t left = 1; left != 0;) {
        const std::size_t start = patch.size();
        patch.resize(start + step);
        ZSTD_outBuffer out{patch.data() + start, step, 0};
        left = ZSTD_compressStream2(context, &out, &in, ZSTD_e_end);
        patch.resize(start + out.pos);
        if (failed(left)) {
            return std::unexpected(PatchError::Compressor);
        }
        if (patch.size() > max_size) {
            return std::unexpected(PatchError::OverLimit);
        }
    }
    patch.shrink_to_fit();
    return patch;
}

} // namespace

std::expected<std::vector<std::uint8_t>, PatchError> make_patch(std::span<const std::uint8_t> reference,
                                                                std::span<const std::uint8_t> target,
                                                                const PatchSettings& settings) {
    if (!patchable(reference.size(), target.size())) {
        return std::unexpected(PatchError::TooLarge);
    }
    const std::unique_ptr<ZSTD_CCtx, FreeCompressor> context(ZSTD_createCCtx());
    if (context == nullptr || !configure(context.get(), reference, target.size(), settings)) {
        return std::unexpected(PatchError::Compressor);
    }
    // libzstd drops the part of a prefix that the input overlaps: such a target is compressed from a copy.
    if (overlap(reference, target)) {
        const std::vector<std::uint8_t> copy(target.begin(), target.end());
        return compress(context.get(), copy, settings.max_size);
    }
    return compress(context.get(), target, settings.max_size);
}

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
