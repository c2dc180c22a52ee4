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
    std::string exe_file; // the executable's file name, as the system lists it
};
std::uint32_t current_process_id();
// Every process of the system, in the order the system lists them.
std::expected<std::vector<ProcessEntry>, OsError> list_processes();

// A process held through one handle from the moment it is opened (Windows: a process handle, Linux: a pidfd):
// its executable, ending it and waiting for it all reach the process that was opened, even once it has
// exited and its id names another.
class Process {
public:
    // Opens pid with the rights to query, end and wait for it, else to query it only (another user's or an
    // elevated process).
    static std::expected<Process, OsError> open(std::uint32_t pid);
    Process(Process&& other) noexcept
        : handle_(std::exchange(other.handle_, -1)), pid_(other.pid_), may_end_(other.may_end_) {}
    Process& operator=(Process&&) = delete;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    // The full path of its executable, as the system reports it.
    std::expected<std::string, OsError> image_path() const;
    // Whether it was opened with the rights to end it and wait for it.
    bool may_end() const { return may_end_; }
    // Starts ending it unconditionally.
    std::expected<void, OsError> terminate(std::uint32_t exit_code) const;
    // Whether it has ended, waiting at most limit; false at once when it was opened to query only.
    bool wait_for_exit(std::chrono::milliseconds limit) const;

private:
    Process(std::intptr_t handle, std::uint32_t pid, bool may_end)
        : handle_(handle), pid_(pid), may_end_(may_end) {}
    std::intptr_t handle_;
    std::uint32_t pid_;
    bool may_end_;
};
// Starts exe with no arguments, the caller's environment and standard handles, in working_dir; the new
// process runs on its own and its handles are released at once.
std::expected<void, OsError> start_process(const std::filesystem::path& exe,
                                           const std::filesystem::path& working_dir);

} // namespace zento::platform
