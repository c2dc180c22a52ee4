#pragma once
// How the HTTPS client describes a failed request, in English; the updater puts its own words in front.
// "{}" marks a placeholder, filled in order by fill_text (text.h).

#include <string_view>
#include <utility>

namespace zento::net {

// The kind of a transport failure, named by to_string.
enum class FailureKind {
    BadUrl,
    UnknownScheme,
    InsecureScheme,
    DnsFailed,
    ConnectionFailed,
    TooManyRedirects,
    BadStatus,
    BadHeader,
    NetworkError,
};

constexpr std::string_view to_string(FailureKind kind) {
    switch (kind) {
    case FailureKind::BadUrl:
        return "Bad URL";
    case FailureKind::UnknownScheme:
        return "Unknown Scheme";
    case FailureKind::InsecureScheme:
        return "Insecure Scheme";
    case FailureKind::DnsFailed:
        return "Dns Failed";
    case FailureKind::ConnectionFailed:
        return "Connection Failed";
    case FailureKind::TooManyRedirects:
        return "Too Many Redirects";
    case FailureKind::BadStatus:
        return "Bad Status";
    case FailureKind::BadHeader:
        return "Bad Header";
    case FailureKind::NetworkError:
        return "Network Error";
    }
    std::unreachable();
}

namespace text {
// A final status of 400 or more: the URL answered last and the status.
inline constexpr std::string_view STATUS_FAILURE = "{}: status code {}";
// Appended to STATUS_FAILURE after a redirect: the URL first asked for.
inline constexpr std::string_view REDIRECTED_FROM = " (redirected from {})";
// A transport failure: the URL, the kind, the details.
inline constexpr std::string_view TRANSPORT_FAILURE = "{}: {}: {}";
inline constexpr std::string_view READ_FAILURE = "{}: error reading the response body: {}";
inline constexpr std::string_view ONLY_HTTPS = "only https URLs are allowed";
inline constexpr std::string_view MAX_REDIRECTS_REACHED = "reached max redirects ({})";
inline constexpr std::string_view NO_DATA_RECEIVED = "no data received for {} s";
inline constexpr std::string_view LOW_SPEED = "less than {} bytes received in {} s";
} // namespace text

} // namespace zento::net
