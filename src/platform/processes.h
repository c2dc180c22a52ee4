#pragma once
// Processes: the system's list of them, their executables, ending one and starting one.

#include "platform/error.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace zento::platform {

struct ProcessEntry {
    std::uint32_t pid = 0;
    std::string exe_file; // the executable's file name, as the system lists it
};
std::uint32_t current_process_id();
// Every process of the system, in the order the system lists them.
std::expected<std::vector<ProcessEntry>, OsError> list_processes();
// The full path of a process's executable, as the system reports it.
std::expected<std::string, OsError> process_image_path(std::uint32_t pid);
// Ends a process unconditionally.
std::expected<void, OsError> terminate_process(std::uint32_t pid, std::uint32_t exit_code);
// Starts exe with no arguments, the caller's environment and standard handles, in working_dir; the new
// process runs on its own and its handles are released at once.
std::expected<void, OsError> start_process(const std::filesystem::path& exe,
                                           const std::filesystem::path& working_dir);

} // namespace zento::platform
