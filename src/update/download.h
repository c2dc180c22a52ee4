#pragma once
// Step 5: the package, fetched whole into memory.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zento {

class StatusSender;
namespace net {
class HttpsClient;
}

using PackageBuffer = std::vector<std::uint8_t>;

std::expected<PackageBuffer, std::string>
download_package(const StatusSender& sender, const net::HttpsClient& client, std::string_view url);

} // namespace zento
