#pragma once
// The window icon, decoded from an ICO file whose images are PNG-compressed.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace zento {

struct WindowIcon {
    std::vector<std::uint8_t> rgba; // 8 bits per channel, row-major
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The entry with the greatest (colour depth, pixel area), the last listed entry winning ties.
std::expected<WindowIcon, std::string> decode_ico(std::span<const unsigned char> file);

// decode_ico, or a single transparent pixel when the file does not decode.
WindowIcon window_icon(std::span<const unsigned char> file);

// The icon compiled into the program.
std::span<const unsigned char> embedded_icon();

} // namespace zento
