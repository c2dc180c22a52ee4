#pragma once
// Internal to the Win32 side: the form in which a path is handed to the file, directory and process calls.

#include <filesystem>
#include <string>

namespace zento::platform::win32 {

// path in its extended-length form (long_path.h), a relative path taken from the current directory.
std::wstring system_path(const std::filesystem::path& path);

} // namespace zento::platform::win32
