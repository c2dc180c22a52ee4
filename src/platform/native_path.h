#pragma once
// Paths as the system calls take them: NUL-terminated strings (bytes on POSIX, UTF-16 units on Windows).

#include <filesystem>

namespace zento::platform {

// A path holding a NUL names no file: a system call would read it only up to the NUL, which names another.
inline bool holds_nul(const std::filesystem::path& path) {
    return path.native().find(std::filesystem::path::value_type{}) !=
           std::filesystem::path::string_type::npos;
}

} // namespace zento::platform
