#pragma once
// Processes: the system's list of them, their executables, ending one and starting one.

#include "platform/error.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zento::platform {

struct ProcessEntry {
    std::uint32_t pid = 0;
    // The executable's file name, as the system lists it. Linux: the last level of /proc/<pid>/exe, the
    // whole name (the kernel's own name of a process is cut at 15 bytes), which reads "<name> (deleted)"
    // once the file was removed. Windows: the Toolhelp snapshot's szExeFile.
    std::string exe_file;
};
std::uint32_t current_process_id();
// Every process of the system, in the order the system lists them. Linux leaves out those whose
// /proc/<pid>/exe cannot be read (kernel threads, another user's processes), which could not be queried or
// ended either; Windows lists every process of the snapshot.
std::expected<std::vector<ProcessEntry>, OsError> list_processes();

// A process held through one handle from the moment it is opened (Linux: a pidfd; Windows: a process
// handle): its executable, ending it and waiting for it all reach the process that was opened, even once it
// has exited and its id names another.
class Process {
public:
    // Opens pid with the rights to query, end and wait for it, else to query it only. Linux: a pidfd needs
    // no rights; the process may be ended when a signal to it is allowed, which another user's is not.
    // Windows: PROCESS_TERMINATE and SYNCHRONIZE besides the limited query, else the query alone, which an
    // elevated or another user's process still grants.
    static std::expected<Process, OsError> open(std::uint32_t pid);
    Process(Process&& other) noexcept
        : handle_(std::exchange(other.handle_, -1)), pid_(other.pid_), may_end_(other.may_end_) {}
    Process& operator=(Process&&) = delete;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    // The full path of its executable, as the system reports it. Linux: /proc/<pid>/exe, read by the id and
    // then checked against the pidfd, so that the path is the opened process's even when the id was given
    // to another meanwhile. Windows: QueryFullProcessImageNameW, the Win32 form.
    std::expected<std::string, OsError> image_path() const;
    // Whether it was opened with the rights to end it and wait for it.
    bool may_end() const { return may_end_; }
    // Starts ending it unconditionally. Linux: SIGKILL, and exit_code is not used (the parent sees the
    // signal). Windows: TerminateProcess with exit_code.
    std::expected<void, OsError> terminate(std::uint32_t exit_code) const;
    // Whether it has ended, waiting at most limit; false at once when it was opened to query only. On
    // Windows, once it has ended its image's files are released.
    bool wait_for_exit(std::chrono::milliseconds limit) const;

private:
    Process(std::intptr_t handle, std::uint32_t pid, bool may_end)
        : handle_(handle), pid_(pid), may_end_(may_end) {}
    std::intptr_t handle_;
    std::uint32_t pid_;
    bool may_end_;
};
// Starts exe with no arguments, the caller's environment and standard handles, in working_dir; the new
// process runs on its own and its handles are released at once. POSIX: posix_spawn with exe's absolute path
// as its only argument, every descriptor above the standard three closed in the child (descriptors are
// inherited unless marked otherwise); the child is never waited for, so once it ends it stays a zombie
// until this process ends. Windows: CreateProcessW with the quoted path as the command line, the handles
// marked inheritable inherited; working_dir in its plain form, or its short (8.3) form when that alone fits
// in MAX_PATH - 2 characters, else ERROR_FILENAME_EXCED_RANGE.
std::expected<void, OsError> start_process(const std::filesystem::path& exe,
                                           const std::filesystem::path& working_dir);

} // namespace zento::platform
