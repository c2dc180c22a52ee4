#pragma once
// Step 7: starting the updated application.

#include "platform/error.h"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zento {

class StatusSender;

// Why the application was not started; exe_name is the manifest's name for it.
enum class LaunchFailureKind {
    ExeMissing,  // no file of that name inside the installation directory
    CannotStart, // os: the system refused to start it
};

struct LaunchFailure {
    LaunchFailureKind kind = LaunchFailureKind::ExeMissing;
    std::string exe_name{};
    platform::OsError os{};
};

std::expected<void, LaunchFailure> launch_application(const StatusSender& sender,
                                                      const std::filesystem::path& install_dir,
                                                      std::string_view exe_name);

} // namespace zento
