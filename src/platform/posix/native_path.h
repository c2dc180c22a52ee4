#pragma once
// Paths as the POSIX calls take them: NUL-terminated byte strings.

#include <filesystem>
#include <string>

namespace zento::platform {

// A path holding a NUL byte names no file: a system call would read it only up to that byte, which names
// another one.
inline bool holds_nul(const std::filesystem::path& path) {
    return path.native().find('\0') != std::string::npos;
}

} // namespace zento::platform
