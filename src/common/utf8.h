#pragma once
// The one UTF-8 decoder and encoder: checks, the lossy conversion of outside bytes into text, code points.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zento {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The sequence at the front of non-empty bytes. An ill-formed one decodes as U+FFFD, with the length of its
// maximal subpart of a valid sequence, or 1 for a byte that starts none: the part one replacement stands for.
struct Utf8Sequence {
    char32_t code_point = REPLACEMENT_CHARACTER;
    std::size_t length = 1;
    bool valid = false;
};
Utf8Sequence decode_utf8(std::span<const std::uint8_t> bytes);

// bytes as UTF-8 text, each ill-formed sequence replaced by U+FFFD as decode_utf8 reads it.
std::string lossy_utf8(std::span<const std::uint8_t> bytes);

// Appends the UTF-8 encoding of one code point (at most U+10FFFF, not a surrogate).
void append_utf8(std::string& out, char32_t code_point);

// Whether text is well-formed UTF-8 (no surrogates, no overlong forms, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The bytes of a text, for the functions above.
inline std::span<const std::uint8_t> utf8_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace zento
