// POSIX side: the process list from /proc, processes held through pidfds, process creation.
#include "platform/processes.h"

#include "platform/detail/native_path.h"
#include "platform/detail/posix/initialized.h"
#include "platform/detail/posix/links.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <limits>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

// glibc 2.36's header declares the pidfd calls without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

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

// A pidfd stays with the process it was opened for. No permission is needed to open one; signal 0 through it
// tells whether the process may be ended (EPERM: another user's).
std::expected<Process, OsError> Process::open(std::uint32_t pid) {
    if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) {
        return std::unexpected(os_error(ESRCH));
    }
    const int fd = pidfd_open(static_cast<pid_t>(pid), 0);
    if (fd < 0) {
        return std::unexpected(last_error());
    }
    return Process(fd, pid, pidfd_send_signal(fd, 0, nullptr, 0) == 0);
}

Process::~Process() {
    if (handle_ != -1) {
        ::close(static_cast<int>(handle_));
    }
}

// /proc names the process by its id: the link is read, then the pidfd asked whether its process is still
// there, so that the path read is the opened process's and not that of one given its id since.
std::expected<std::string, OsError> Process::image_path() const {
    auto image = read_link(exe_link(pid_));
    if (!image) {
        return image;
    }
    if (pidfd_send_signal(static_cast<int>(handle_), 0, nullptr, 0) != 0 && errno != EPERM) {
        return std::unexpected(last_error());
    }
    return image;
}

// SIGKILL is the unconditional kind of ending, as on Windows; Linux gives the process no exit code of ours
// (its parent sees the signal instead).
std::expected<void, OsError> Process::terminate(std::uint32_t /*exit_code*/) const {
    if (pidfd_send_signal(static_cast<int>(handle_), SIGKILL, nullptr, 0) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

// A pidfd becomes readable once its process has ended.
bool Process::wait_for_exit(std::chrono::milliseconds limit) const {
    if (!may_end_) {
        return false;
    }
    pollfd ended{static_cast<int>(handle_), POLLIN, 0};
    const auto timeout = static_cast<int>(std::min<std::chrono::milliseconds::rep>(limit.count(), INT_MAX));
    for (;;) {
        const int ready = poll(&ended, 1, timeout);
        if (ready >= 0 || errno != EINTR) {
            return ready > 0;
        }
    }
}

namespace {
using SpawnActions = posix::Initialized<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                        posix_spawn_file_actions_destroy>;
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
