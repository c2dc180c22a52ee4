#include "update/download.h"

#include "update/not_built.h"

namespace zento {
std::expected<PackageBuffer, std::string> download_package(const StatusSender&, const net::HttpsClient&,
                                                           std::string_view) {
    return std::unexpected(not_built("download_package"));
}
} // namespace zento
