// The index parser on any bytes; whatever it accepts, written again by index_text, parses back to the same.
#include "formats/release_index.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = zento::index::parse_index(std::span(data, size));
    if (!parsed) {
        return 0;
    }
    const std::string text = zento::index::index_text(*parsed);
    const auto again =
        zento::index::parse_index(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (!again || *again != *parsed) {
        std::abort();
    }
    return 0;
}
