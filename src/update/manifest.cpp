#include "update/manifest.h"

#include "update/not_built.h"

namespace zento {
std::expected<UpdateManifest, std::string> fetch_manifest(const net::HttpsClient&, std::string_view) {
    return std::unexpected(not_built("fetch_manifest"));
}
} // namespace zento
