// Inflates the input as a Deflate stream and as a Deflate64 stream. The Deflate result must be zlib's: the
// same bytes, and the same verdict on whether the stream is whole and valid.

#include "formats/inflater.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include <zlib.h>

namespace {

constexpr std::size_t OUTPUT_LIMIT = 16 * 1024 * 1024;

struct Outcome {
    std::vector<std::uint8_t> data; // at most OUTPUT_LIMIT bytes
    bool ended = false;             // the final block was read
    bool failed = false;
};

Outcome inflate(std::span<const std::uint8_t> input, zento::zip::InflateFormat format) {
    auto inflater = std::make_unique<zento::zip::Inflater>(input, format);
    std::array<std::uint8_t, 8192> buffer{};
    Outcome outcome;
    while (outcome.data.size() < OUTPUT_LIMIT) {
        const auto count = inflater->read(buffer);
        if (!count) {
            outcome.failed = true;
            break;
        }
        if (*count == 0) {
            outcome.ended = true;
            break;
        }
        outcome.data.insert(outcome.data.end(), buffer.begin(), buffer.begin() + static_cast<long>(*count));
    }
    return outcome;
}

Outcome zlib_inflate(std::span<const std::uint8_t> input) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        std::abort();
    }
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    std::array<std::uint8_t, 65536> buffer{};
    Outcome outcome;
    int result = Z_OK;
    while (result == Z_OK && outcome.data.size() < OUTPUT_LIMIT) {
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        result = inflate(&stream, Z_NO_FLUSH);
        outcome.data.insert(outcome.data.end(), buffer.data(), stream.next_out);
    }
    outcome.ended = result == Z_STREAM_END;
    outcome.failed = result != Z_STREAM_END && result != Z_OK;
    inflateEnd(&stream);
    return outcome;
}

bool starts_with(const std::vector<std::uint8_t>& whole, const std::vector<std::uint8_t>& part) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// Where one side stopped at the limit only the common length is compared; a failure may drop the bytes that
// were decoded but not yet delivered, never deliver others.
void compare_with_zlib(const Outcome& ours, const Outcome& zlib) {
    const bool limited = ours.data.size() >= OUTPUT_LIMIT || zlib.data.size() >= OUTPUT_LIMIT;
    const std::size_t common = std::min(ours.data.size(), zlib.data.size());
    if (!std::equal(ours.data.begin(), ours.data.begin() + static_cast<long>(common), zlib.data.begin())) {
        std::abort();
    }
    if (limited) {
        return;
    }
    if (ours.ended != zlib.ended || (ours.ended && ours.data != zlib.data)) {
        std::abort();
    }
    if (ours.failed && !starts_with(zlib.data, ours.data)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    compare_with_zlib(inflate({data, size}, zento::zip::InflateFormat::Deflate), zlib_inflate({data, size}));
    inflate({data, size}, zento::zip::InflateFormat::Deflate64);
    return 0;
}
