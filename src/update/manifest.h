#pragma once
// Step 1: the version manifest.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zento {

namespace net {
class HttpsClient;
}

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
    bool operator==(const UpdateManifest&) const = default;
};

std::expected<UpdateManifest, std::string> fetch_manifest(const net::HttpsClient& client,
                                                          std::string_view manifest_url);

} // namespace zento
