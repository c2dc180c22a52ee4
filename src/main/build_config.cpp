#include "main/build_config.h"

#include <span>
#include <string>
#include <string_view>

namespace zento::build_config {

// The product's update server.
constexpr std::string_view MANIFEST_URL = "https://update.zento.vn/versions/latest/id/12";

// This build's settings, generated for each build of the updater: the manifest URL and PEM text appended to
// the embedded roots, both empty for the product.
extern const std::span<const unsigned char> manifest_url;
extern const std::span<const unsigned char> extra_roots;
// The minisign public keys a package must be signed by, one base64 line each; none for a build without keys.
extern const std::span<const unsigned char> package_keys;

RunConfig run_config() {
    RunConfig config;
    config.manifest_url = manifest_url.empty() ? std::string(MANIFEST_URL)
                                               : std::string(manifest_url.begin(), manifest_url.end());
    config.trust.extra_roots_pem.assign(extra_roots.begin(), extra_roots.end());
    config.package_keys.assign(package_keys.begin(), package_keys.end());
    return config;
}

} // namespace zento::build_config
