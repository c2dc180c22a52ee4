#pragma once
// The path-containment rule: a name relative to the installation directory (an obsolete file, an archive
// entry) resolves to a path inside it, or to nothing.

#include <filesystem>
#include <optional>
#include <string_view>

namespace zento {

// install_dir joined with name, or nullopt when name would lead outside install_dir: an absolute name, a
// leading "/" or "\", a drive letter (at any level), a network prefix, or a ".." that climbs above the top.
// "/" and "\" both separate levels. A name that stays inside is normalised as text first, so "a/../b" gives
// install_dir/"b"; empty and "." levels are dropped.
std::optional<std::filesystem::path> resolve_inside(const std::filesystem::path& install_dir,
                                                    std::string_view name);

} // namespace zento
