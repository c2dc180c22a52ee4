#pragma once
// URL parsing for the client: absolute form, scheme, and redirect targets resolved against their base.

#include <expected>
#include <string>

namespace zento::net {

struct ParsedUrl {
    std::string url;    // absolute, normalised
    std::string scheme; // lower case
};

// text as an absolute URL, resolved against base when base is not empty; the failure is curl's reason.
std::expected<ParsedUrl, std::string> parse_url(const std::string& text, const std::string& base = {});

} // namespace zento::net
