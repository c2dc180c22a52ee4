// Inflates the input as a Deflate stream and as a Deflate64 stream.

#include "formats/inflater.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// Deflate can expand its input about a thousandfold, so the work of one run needs a bound.
constexpr std::size_t OUTPUT_LIMIT = 16 * 1024 * 1024;

void inflate(std::span<const std::uint8_t> input, zento::zip::InflateFormat format) {
    auto inflater = std::make_unique<zento::zip::Inflater>(input, format);
    std::array<std::uint8_t, 8192> buffer{};
    // The limit is tested before each read, so the total can pass it by less than one buffer.
    for (std::size_t produced = 0; produced < OUTPUT_LIMIT;) {
        const auto count = inflater->read(buffer);
        if (!count || *count == 0) {
            break;
        }
        produced += *count;
    }
}

} // namespace

// Each format gets a fresh Inflater over the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    inflate({data, size}, zento::zip::InflateFormat::Deflate);
    inflate({data, size}, zento::zip::InflateFormat::Deflate64);
    return 0;
}
