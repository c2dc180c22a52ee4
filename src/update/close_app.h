#pragma once
// Step 2: waiting for, then ending, running copies of the application in the updater's directory.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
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

// The copies that still ran when the wait gave up, as its last pass found them.
struct CloseFailure {
    std::vector<AppProcess> still_running;
    bool operator==(const CloseFailure&) const = default;
};

// The processes as a status or a failure lists them: "zento.exe (pid 12), ...", with each image path after
// the pid when asked.
enum class ProcessListForm { Names, NamesAndPaths };
std::string process_list(std::span<const AppProcess> processes, ProcessListForm form);

// app_dir: the directory to look in; nullopt means the running executable's directory.
std::vector<AppProcess> find_application_processes(const std::optional<std::filesystem::path>& app_dir);

std::expected<void, CloseFailure>
close_running_application(const StatusSender& sender, const std::optional<std::filesystem::path>& app_dir);

} // namespace zento
