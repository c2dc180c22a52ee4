#pragma once
// The manifest's instructions as a signature's trusted comment binds them, the same text for the updater that
// checks it and the release tool that writes it.

#include <span>
#include <string>
#include <string_view>

namespace zento::minisign {

// The binding starts at the trusted comment's first occurrence of this and runs to its end.
inline constexpr std::string_view BINDING_START = "zento: ";

// "zento: delete-sha256=<hex> exe=<exe_filename>": the lower-case SHA-256 of files_to_delete as the manifest
// lists them, each name's UTF-8 bytes followed by one zero byte (no name: the digest of nothing); the
// exe_filename is the last field, so it runs to the end and may hold spaces.
std::string instructions_binding(std::string_view exe_filename, std::span<const std::string> files_to_delete);

} // namespace zento::minisign
