#pragma once
// The path-containment rule: a name relative to the installation directory (an obsolete file, an archive
// entry) resolves to a path inside it, or to nothing.

#include <filesystem>
#include <optional>
#include <string_view>

namespace zento {

// name as a path relative to install_dir, or nullopt when name would lead outside it: an absolute name, a
// leading "/" or "\", a drive letter (at any level), a network prefix, or a ".." that climbs above the top.
// "/" and "\" both separate levels. A name that stays inside is normalised as text, so "a/../b" gives "b";
// empty and "." levels are dropped ("a/.." gives the empty path, install_dir itself).
std::optional<std::filesystem::path> relative_inside(std::string_view name);

// install_dir joined with relative_inside(name), or nullopt when that is.
std::optional<std::filesystem::path> resolve_inside(const std::filesystem::path& install_dir,
                                                    std::string_view name);

} // namespace zento
