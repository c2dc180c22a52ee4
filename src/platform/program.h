#pragma once
// The running program: its executable and its current directory.

#include "platform/error.h"

#include <expected>
#include <filesystem>

namespace zento::platform {

// The running executable's full path. Linux: /proc/self/exe, every link on the way resolved. Windows:
// GetModuleFileNameW, the path the loader took it from, without an extended-length prefix.
std::expected<std::filesystem::path, OsError> current_exe_path();
// The process's current directory (getcwd; GetCurrentDirectoryW).
std::expected<std::filesystem::path, OsError> current_directory();

} // namespace zento::platform
