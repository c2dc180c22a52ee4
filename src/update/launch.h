/*
 * Declares the call that starts the named program from the installation directory, or returns a
 * message to show when it cannot.
 */
#pragma once
// Step 7: starting the updated application.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zento {

class StatusSender;

std::expected<void, std::string> launch_application(const StatusSender& sender,
                                                    const std::filesystem::path& install_dir,
                                                    std::string_view exe_name);

} // namespace zento
