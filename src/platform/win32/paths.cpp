// Win32 side: paths are UTF-16, compared in the extended-length form that the file calls take.
#include "platform/paths.h"

#include "platform/win32/system_path.h"
#include "platform/win32/utf16.h"

#include <windows.h>

namespace zento::platform {

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(win32::to_utf16(text));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    return win32::to_utf8(path.native());
}

// CompareStringOrdinal's case folding is the system's upper-case table, the one NTFS compares names with.
bool same_path_name(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::wstring left = win32::system_path(a);
    const std::wstring right = win32::system_path(b);
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

// LCMapStringEx upper-cases by the file system's rules unless LCMAP_LINGUISTIC_CASING is given; UTF-16
// units outside the Basic Multilingual Plane (surrogates) stay as they are.
std::string windows_case_key(std::string_view name) {
    std::wstring wide = win32::to_utf16(name);
    if (!wide.empty()) {
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                      wide.data(), static_cast<int>(wide.size()), nullptr, nullptr, 0);
    }
    return win32::to_utf8(wide);
}

} // namespace zento::platform
