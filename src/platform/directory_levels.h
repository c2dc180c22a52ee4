#pragma once
// Internal to the seam: what each system gives Directory to open and close its levels.

#include "platform/error.h"
#include "platform/files.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

namespace zento::platform::levels {

// The base directory at path, links followed: the user's own layout.
std::expected<std::intptr_t, OsError> open_base(const std::filesystem::path& path);

// The level name below parent, at path, never followed when it is a link (nullopt); made first when it is
// missing and create_missing.
std::expected<std::optional<Directory::Level>, OsError> open_level(const Directory::Level& parent,
                                                                   const std::filesystem::path& path,
                                                                   const std::filesystem::path& name,
                                                                   bool create_missing);

void close_level(std::intptr_t handle);

// The system's error for a path that a directory does not take.
OsError invalid_path();

} // namespace zento::platform::levels
