#pragma once
// The running program: its executable and its current directory.

#include "platform/error.h"

#include <expected>
#include <filesystem>

namespace zento::platform {

std::expected<std::filesystem::path, OsError> current_exe_path();
std::expected<std::filesystem::path, OsError> current_directory();

} // namespace zento::platform
