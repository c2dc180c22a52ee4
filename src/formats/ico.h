#pragma once
// Icons: the largest image of an ICO file whose images are PNG-compressed.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace zento {

struct IconImage {
    std::vector<std::uint8_t> rgba; // 8 bits per channel, row-major
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The entry with the greatest (colour depth, pixel area), the last listed entry winning ties.
std::expected<IconImage, std::string> decode_ico(std::span<const unsigned char> file);

} // namespace zento
