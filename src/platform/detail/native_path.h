#pragma once
// Internal to the seam: paths as the system calls take them, NUL-terminated strings (bytes on POSIX, UTF-16
// units on Windows), and the names a directory takes.

#include <filesystem>

namespace zento::platform {

// A path holding a NUL names no file: a system call would read it only up to the NUL, which names another.
inline bool holds_nul(const std::filesystem::path& path) {
    return path.native().find(std::filesystem::path::value_type{}) !=
           std::filesystem::path::string_type::npos;
}

// One level of a path below a directory: not empty, no separator, neither "." nor "..".
inline bool is_single_level(const std::filesystem::path& name) {
    return !name.empty() && name == name.filename() && name != "." && name != "..";
}

// Both names of a rename within one directory are single levels without NUL.
inline bool single_levels(const std::filesystem::path& from, const std::filesystem::path& to) {
    return !holds_nul(from) && !holds_nul(to) && is_single_level(from) && is_single_level(to);
}

// A relative path made of single levels only (an empty one stands for the directory itself), without NUL.
inline bool is_plain_relative(const std::filesystem::path& relative) {
    if (holds_nul(relative)) {
        return false;
    }
    for (const std::filesystem::path& level : relative) {
        if (!level.empty() && !is_single_level(level)) {
            return false;
        }
    }
    return true;
}

} // namespace zento::platform
