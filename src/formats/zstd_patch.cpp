// Making a patch: the compressor side of libzstd, in an object of its own so that a program that only
// applies patches does not link it.
#include "formats/zstd_patch.h"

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

} // namespace zento::patch
