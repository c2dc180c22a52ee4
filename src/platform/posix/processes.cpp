// POSIX side: the process list from /proc, termination, process creation.
#include "platform/processes.h"

#include "platform/native_path.h"
#include "platform/posix/initialized.h"
#include "platform/posix/links.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <dirent.h>
#include <limits>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

extern char** environ;

namespace zento::platform {

using posix::read_link;

namespace {
std::optional<std::uint32_t> parse_pid(std::string_view name) {
    std::uint32_t pid = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc{} || end != name.data() + name.size() || pid == 0) {
        return std::nullopt;
    }
    return pid;
}

std::string exe_link(std::uint32_t pid) {
    return "/proc/" + std::to_string(pid) + "/exe";
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
} // namespace

std::uint32_t current_process_id() {
    return static_cast<std::uint32_t>(getpid());
}

// The file name of /proc/<pid>/exe names each process; one whose link cannot be read (another user's,
// a kernel thread) is left out, as the system would not let us query or end it either.
std::expected<std::vector<ProcessEntry>, OsError> list_processes() {
    std::unique_ptr<DIR, DirCloser> proc(opendir("/proc"));
    if (!proc) {
        return std::unexpected(last_error());
    }
    std::vector<ProcessEntry> entries;
    while (const dirent* entry = readdir(proc.get())) {
        const auto pid = parse_pid(entry->d_name);
        if (!pid) {
            continue;
        }
        auto image = read_link(exe_link(*pid));
        if (!image) {
            continue;
        }
        entries.push_back({*pid, std::filesystem::path(*image).filename().string()});
    }
    return entries;
}

std::expected<std::string, OsError> process_image_path(std::uint32_t pid) {
    return read_link(exe_link(pid));
}

// SIGKILL is the unconditional kind of ending, as on Windows; Linux gives the process no exit code of ours
// (its parent sees the signal instead). kill() reads 0 and negative numbers as process groups, so a pid
// that is no single process's is refused rather than passed on.
std::expected<void, OsError> terminate_process(std::uint32_t pid, std::uint32_t /*exit_code*/) {
    if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) {
        return std::unexpected(os_error(ESRCH));
    }
    if (kill(static_cast<pid_t>(pid), SIGKILL) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

namespace {
using SpawnActions =
    Initialized<posix_spawn_file_actions_t, posix_spawn_file_actions_init, posix_spawn_file_actions_destroy>;
} // namespace

std::expected<void, OsError> start_process(const std::filesystem::path& exe,
                                           const std::filesystem::path& working_dir) {
    if (holds_nul(exe) || holds_nul(working_dir)) {
        return std::unexpected(os_error(EINVAL));
    }
    SpawnActions actions;
    if (actions.get() == nullptr) {
        return std::unexpected(os_error(ENOMEM));
    }
    if (const int rc = posix_spawn_file_actions_addchdir_np(actions.get(), working_dir.c_str()); rc != 0) {
        return std::unexpected(os_error(rc));
    }
    // Only the standard handles go to the child: descriptors are inherited unless marked otherwise, where
    // Windows handles are not.
    if (const int rc = posix_spawn_file_actions_addclosefrom_np(actions.get(), 3); rc != 0) {
        return std::unexpected(os_error(rc));
    }
    // The child changes directory before exec, so a relative exe would be looked up from working_dir.
    std::error_code ec;
    std::string program = std::filesystem::absolute(exe, ec).string();
    if (ec) {
        return std::unexpected(os_error(ec.value()));
    }
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    if (const int rc = posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv, environ); rc != 0) {
        return std::unexpected(os_error(rc));
    }
    return {};
}

} // namespace zento::platform
