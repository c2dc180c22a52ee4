#pragma once
// Step 1: the version manifest.

#include "formats/json_errors.h"
#include "net/https_client.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zento {

// The "signature" member of "version": absent (or null), a string, or another value.
struct SignatureMember {
    enum class Kind { Absent, Text, NotText };
    Kind kind = Kind::Absent;
    std::string text;
    bool operator==(const SignatureMember&) const = default;
};

struct UpdateManifest {
    std::string download_url;
    std::string exe_name;
    std::vector<std::string> files_to_delete;
    SignatureMember signature = {};
    // Where the release's index lies; empty when the manifest names none (or names it by no string).
    std::string index_link = {};
    bool operator==(const UpdateManifest&) const = default;
};

// Why no manifest was had.
enum class ManifestFailureKind {
    Connect,        // request: the client's failure
    ReadFailed,     // read_error: the read error's own description
    TooBig,         // the body is longer than MANIFEST_BODY_LIMIT
    InvalidJson,    // json: why and where the body does not parse
    SuccessFalse,   // "success" is not true
    NoDownloadLink, // "version" names no package link
};

struct ManifestFailure {
    ManifestFailureKind kind = ManifestFailureKind::Connect;
    net::RequestError request{};
    std::string read_error{};
    json::Error json{};
    bool operator==(const ManifestFailure&) const = default;
};

std::expected<UpdateManifest, ManifestFailure> fetch_manifest(const net::HttpsClient& client,
                                                              std::string_view manifest_url);

// The longest response body that is read as a manifest.
inline constexpr std::size_t MANIFEST_BODY_LIMIT = 10'485'760;

// The manifest in a response body, as fetch_manifest reads it once the body is in.
std::expected<UpdateManifest, ManifestFailure> read_manifest(std::span<const std::uint8_t> body);

} // namespace zento
