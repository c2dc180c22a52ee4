#pragma once
// The path-containment rule: a name relative to the installation directory (an obsolete file, an archive
// entry) resolves to a path inside it, or to nothing.

#include "platform/paths.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace zento {

// Whether Windows takes a name component for something other than the file of that name: a device (CON, PRN,
// AUX, NUL, CONIN$, CONOUT$, COM1-COM9, LPT1-LPT9 and COM/LPT with a superscript 1, 2 or 3; in any case, with
// or without an extension, with spaces before the extension), a name that ends in a dot or a space (which
// Windows trims), or a name holding ':' (a stream of another file).
bool windows_reserved_name(std::string_view component);

// Whether an archive entry's name ends in a separator, "/" or "\" (older Windows writers store "dir\"), and
// so names a directory, as unzip, 7-Zip and Windows' own reader take it.
bool names_directory(std::string_view name);

// Which names, besides those that lead out, resolve to nothing: under Windows rules also those with a
// component that windows_reserved_name holds, once the name is normalised.
enum class NameRules { Posix, Windows };
inline constexpr NameRules SYSTEM_NAME_RULES =
    platform::WINDOWS_FILE_NAMES ? NameRules::Windows : NameRules::Posix;

// name as a path relative to install_dir, or nullopt when name would lead outside it: an absolute name, a
// leading "/" or "\", a drive letter (at any level), a network prefix, or a ".." that climbs above the top;
// or when rules refuse one of its components. "/" and "\" both separate levels. A name that stays inside is
// normalised as text, so "a/../b" gives "b"; empty and "." levels are dropped ("a/.." gives the empty path,
// install_dir itself).
std::optional<std::filesystem::path> relative_inside(std::string_view name,
                                                     NameRules rules = SYSTEM_NAME_RULES);

// install_dir joined with relative_inside(name, rules), or nullopt when that is.
std::optional<std::filesystem::path> resolve_inside(const std::filesystem::path& install_dir,
                                                    std::string_view name,
                                                    NameRules rules = SYSTEM_NAME_RULES);

} // namespace zento
