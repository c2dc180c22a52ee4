#pragma once
// Paths as the rest of the program speaks of them: UTF-8 texts, the file-name rules of the system, and
// whether two paths name the same file.

#include <filesystem>
#include <string>
#include <string_view>

namespace zento::platform {

// UTF-8 text <-> path, the same on every platform.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// Whether file names follow Windows' rules, under which some names stand for devices and a name loses its
// trailing dots and spaces.
#ifdef _WIN32
inline constexpr bool WINDOWS_FILE_NAMES = true;
#else
inline constexpr bool WINDOWS_FILE_NAMES = false;
#endif

// Whether two paths name the same file by their text: a normalised path byte for byte on POSIX; on Windows
// in the form the file calls take (absolute, normalised, extended-length) and regardless of case, as NTFS
// compares names.
bool same_path_name(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace zento::platform
