/*
 * Compares header names and cleans raw header values; a value passes the character check before
 * its edges are trimmed.
 */
#include "net/header_text.h"

#include "common/ascii.h"

#include <algorithm>

namespace zento::net {

namespace {
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_header_text(char c) {
    return is_blank(c) || (c >= '!' && c <= '~');
}
} // namespace

bool same_header_name(std::string_view a, std::string_view b) {
    return equal_ascii_folded(a, b);
}

std::optional<std::string> header_value_text(std::string_view raw) {
    if (!std::ranges::all_of(raw, is_header_text)) {
        return std::nullopt;
    }
    const auto first = raw.find_first_not_of(" \t");
    // Empty or all blanks: substr would throw on npos, and the result is an empty string, not
    // nullopt.
    if (first == std::string_view::npos) {
        return std::string();
    }
    const auto last = raw.find_last_not_of(" \t");
    return std::string(raw.substr(first, last - first + 1));
}

} // namespace zento::net
