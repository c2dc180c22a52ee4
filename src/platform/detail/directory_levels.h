#pragma once
// Internal to the seam: what each system's side gives Directory's walk (files.cpp) to open and close its
// levels; posix/directory_levels.cpp and win32/directory_levels.cpp define these.

#include "platform/error.h"
#include "platform/files.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

namespace zento::platform {

// The base directory at path, links followed: the user's own layout.
std::expected<std::intptr_t, OsError> open_base_level(const std::filesystem::path& path);

// The level name below parent, at path, never followed when it is a link (nullopt); made first when it is
// missing and create_missing. Each side keeps the level the one its path names in its own way: POSIX opens
// name relative to parent's descriptor and ignores path; Windows opens path and ignores parent, and holds
// every level without delete sharing so that path keeps leading through the levels held.
std::expected<std::optional<Directory::Level>, OsError> open_level(const Directory::Level& parent,
                                                                   const std::filesystem::path& path,
                                                                   const std::filesystem::path& name,
                                                                   bool create_missing);

void close_level(std::intptr_t handle);

// The system's error for a path that a directory does not take.
OsError invalid_path_error();

} // namespace zento::platform
