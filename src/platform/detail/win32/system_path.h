#pragma once
// Internal to the Win32 side: the form in which a path is handed to the file, directory and process calls.

#include "platform/error.h"

#include <expected>
#include <filesystem>
#include <string>

namespace zento::platform::win32 {

// path in its extended-length form (long_path.h), a relative path taken from the current directory.
std::wstring system_path(const std::filesystem::path& path);

// dir as CreateProcessW takes a current directory: never in the extended-length form, and no longer than
// MAX_PATH - 2 characters. The application expects its own folder there, so a folder too long for that is
// handed on in its short (8.3) form, which names the same folder, when that fits; failing that,
// ERROR_FILENAME_EXCED_RANGE, rather than a start in another folder.
std::expected<std::wstring, OsError> start_directory(const std::filesystem::path& dir);

// What a path holding a NUL gets instead of a call (which would see only the part before the NUL).
OsError invalid_name();

} // namespace zento::platform::win32
