#pragma once
// Internal to the Win32 side: paths in the extended-length form that the Win32 file calls take beyond
// MAX_PATH ("\\?\C:\...", "\\?\UNC\server\share\..."). The prefix also turns off the system's own
// normalisation, so a path is made absolute and normal here first. Over strings alone: nothing here needs
// <windows.h>, and its unit test runs on every system.

#include <string>
#include <string_view>

namespace zento::platform::win32 {

// path made absolute against current_dir (an absolute path, only read when path is not), "/" turned into
// "\", empty and "." levels dropped and each ".." taking back the level before it (never the root), then
// prefixed. A root keeps its closing "\". A path already in the extended or the device form ("\\?\",
// "\\.\") is returned as it is.
std::wstring extended_length_path(std::wstring_view path, std::wstring_view current_dir);

// The path as people read it: "\\?\C:\x" becomes "C:\x", "\\?\UNC\server\share\x" becomes
// "\\server\share\x"; anything else is returned as it is.
std::wstring without_extended_prefix(std::wstring_view path);

// Whether path (absolute, without prefix) can be a process's current directory: SetCurrentDirectory and
// CreateProcessW take at most MAX_PATH - 2 characters, or MAX_PATH - 1 with a closing "\"; neither takes
// the extended-length form.
bool fits_current_directory(std::wstring_view path);

// Whether path (absolute, without prefix) stays below MAX_PATH, as the calls that know no extended-length
// form need it.
bool fits_max_path(std::wstring_view path);

} // namespace zento::platform::win32
