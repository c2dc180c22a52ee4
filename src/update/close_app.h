#pragma once
// Step 2: waiting for, then ending, running copies of the application in the updater's directory.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zento {

class StatusSender;

struct AppProcess {
    std::string exe_file;
    std::string image_path;
    std::uint32_t pid = 0;
    bool operator==(const AppProcess&) const = default;
};

// app_dir: the directory to look in; nullopt means the running executable's directory.
std::vector<AppProcess> find_application_processes(const std::optional<std::filesystem::path>& app_dir);

std::expected<void, std::string>
close_running_application(const StatusSender& sender, const std::optional<std::filesystem::path>& app_dir);

} // namespace zento
