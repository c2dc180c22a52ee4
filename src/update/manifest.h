/*
 * Declares what a run takes from the manifest; a failed fetch gives an error text instead, which
 * run_update returns as its own.
 */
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

struct UpdateManifest {
    std::string download_url;
    std::string exe_name;
    // remove_obsolete_files resolves these names below the installation directory and skips those
    // that lead out.
    std::vector<std::string> files_to_delete;
    bool operator==(const UpdateManifest&) const = default;
};

std::expected<UpdateManifest, std::string> fetch_manifest(const net::HttpsClient& client,
                                                          std::string_view manifest_url);

} // namespace zento
