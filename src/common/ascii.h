#pragma once
// ASCII case folding: A to Z become a to z, every other byte stays as it is.

#include <string>
#include <string_view>

namespace zento {

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_lowered(std::string_view text);

// Same length and equal once both are ASCII-lowered.
bool equal_ascii_folded(std::string_view a, std::string_view b);

} // namespace zento
