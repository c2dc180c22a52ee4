/*
 * Parses and normalises URLs with curl's URL API. The base, if given, goes into the handle first,
 * and setting the text on that same handle then resolves it: base path /a/b with text "c" gives
 * /a/c. The first step that fails ends the parse with curl's error text.
 */
#include "net/url.h"

#include "common/ascii.h"
#include "net/curl_handles.h"

namespace zento::net {

namespace {
// Lets URLs parse whose scheme curl cannot transfer, so a caller has to check the returned scheme
// itself.
constexpr unsigned int PARSE_FLAGS = CURLU_NON_SUPPORT_SCHEME;

std::expected<std::string, std::string> url_part(CURLU* handle, CURLUPart part) {
    char* raw = nullptr;
    const CURLUcode code = curl_url_get(handle, part, &raw, 0);
    // Takes ownership before the code is checked, so both returns release curl's string.
    const CurlString owned(raw);
    if (code != CURLUE_OK) {
        return std::unexpected(curl_url_strerror(code));
    }
    return std::string(owned.get());
}
} // namespace

std::expected<ParsedUrl, std::string> parse_url(const std::string& text, const std::string& base) {
    // curl reads a C string: a NUL would cut the URL short. Other control bytes curl refuses itself.
    if (text.find('\0') != std::string::npos) {
        return std::unexpected(curl_url_strerror(CURLUE_MALFORMED_INPUT));
    }
    const UrlHandle handle(curl_url());
    if (!handle) {
        return std::unexpected(curl_url_strerror(CURLUE_OUT_OF_MEMORY));
    }
    // Without a base, relative text fails below, having nothing to resolve against.
    if (!base.empty()) {
        if (const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), PARSE_FLAGS);
            code != CURLUE_OK) {
            return std::unexpected(curl_url_strerror(code));
        }
    }
    if (const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), PARSE_FLAGS);
        code != CURLUE_OK) {
        return std::unexpected(curl_url_strerror(code));
    }
    auto url = url_part(handle.get(), CURLUPART_URL);
    auto scheme = url_part(handle.get(), CURLUPART_SCHEME);
    if (!url) {
        return std::unexpected(url.error());
    }
    if (!scheme) {
        return std::unexpected(scheme.error());
    }
    return ParsedUrl{std::move(*url), ascii_lowered(*scheme)};
}

} // namespace zento::net
