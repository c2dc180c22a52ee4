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

// A relative name (UTF-8) as Windows compares file names regardless of case: every character of the Basic
// Multilingual Plane upper-cased by its simple mapping, the others as they are. Two names with the same key
// name one file on Windows. On Windows the system's own upper-case table gives it, elsewhere the C
// library's Unicode table, so that a release made on Linux is judged as Windows will take it.
std::string windows_case_key(std::string_view name);

} // namespace zento::platform
