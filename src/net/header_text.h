#pragma once
// HTTP header names and values as the client compares and hands them out.

#include <optional>
#include <string>
#include <string_view>

namespace zento::net {

// Header names compare without regard to ASCII case.
bool same_header_name(std::string_view a, std::string_view b);

// The value with surrounding spaces and tabs removed; nullopt when it holds bytes other than visible
// ASCII, space and tab.
std::optional<std::string> header_value_text(std::string_view raw);

} // namespace zento::net
