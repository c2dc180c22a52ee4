#pragma once
// UTF-8 checks and the lossy conversion of outside bytes into text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zento {

// bytes as UTF-8 text, each ill-formed sequence replaced by U+FFFD: one replacement for every maximal
// subpart of a valid sequence, and one for every other invalid byte.
std::string lossy_utf8(std::span<const std::uint8_t> bytes);

// Appends the UTF-8 encoding of one code point (at most U+10FFFF, not a surrogate).
void append_utf8(std::string& out, char32_t code_point);

// Whether text is well-formed UTF-8 (no surrogates, no overlong forms, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

} // namespace zento
