#pragma once
// Step 6: the package extracted over the installation directory.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace zento {

class StatusSender;

std::expected<void, std::string> extract_package(const StatusSender& sender,
                                                 std::span<const std::uint8_t> package,
                                                 const std::filesystem::path& install_dir);

} // namespace zento
