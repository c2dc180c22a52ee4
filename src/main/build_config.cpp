#include "main/build_config.h"

#include <span>
#include <string>
#include <string_view>

#ifndef ZENTO_CONFIG_MANIFEST_URL
#error "ZENTO_CONFIG_MANIFEST_URL names the manifest URL of this build (empty for the product)"
#endif

namespace zento::build_config {

// The product's update server.
constexpr std::string_view MANIFEST_URL = "https://update.zento.vn/versions/latest/id/12";

// PEM text appended to the embedded roots; empty for the product.
extern const std::span<const unsigned char> extra_roots;

RunConfig run_config() {
    constexpr std::string_view configured = ZENTO_CONFIG_MANIFEST_URL;
    RunConfig config;
    config.manifest_url = std::string(configured.empty() ? MANIFEST_URL : configured);
    config.trust.extra_roots_pem.assign(extra_roots.begin(), extra_roots.end());
    return config;
}

} // namespace zento::build_config
