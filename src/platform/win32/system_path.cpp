/*
 * Brings paths into the forms that Win32 calls accept. Paths first get their extended-length form;
 * a start directory then has to come back out of it, without the prefix and short enough, as its
 * plain text or else as its 8.3 form.
 */
#include "platform/detail/win32/system_path.h"

#include "platform/detail/win32/long_path.h"
#include "platform/program.h"

#include <windows.h>

namespace zento::platform::win32 {

std::wstring system_path(const std::filesystem::path& path) {
    if (path.is_absolute()) {
        return extended_length_path(path.native(), {});
    }
    // When the current directory cannot be read, an empty base is passed on and the error is
    // dropped.
    const auto current = current_directory();
    return extended_length_path(path.native(), current ? current->native() : std::wstring());
}

namespace {
// The short (8.3) form of a path, without prefix; empty when the volume keeps none.
std::wstring short_form(const std::wstring& extended) {
    const DWORD needed = GetShortPathNameW(extended.c_str(), nullptr, 0);
    if (needed == 0) {
        return {};
    }
    std::wstring buffer(needed, L'\0');
    const DWORD length = GetShortPathNameW(extended.c_str(), buffer.data(), needed);
    // The size asked for counts the closing NUL, the length returned does not, so a complete
    // result is below needed.
    if (length == 0 || length >= needed) {
        return {};
    }
    buffer.resize(length);
    return without_extended_prefix(buffer);
}
} // namespace

std::expected<std::wstring, OsError> start_directory(const std::filesystem::path& dir) {
    const std::wstring extended = system_path(dir);
    if (std::wstring plain = without_extended_prefix(extended); fits_current_directory(plain)) {
        return plain;
    }
    if (std::wstring shorter = short_form(extended); !shorter.empty() && fits_current_directory(shorter)) {
        return shorter;
    }
    return std::unexpected(os_error(ERROR_FILENAME_EXCED_RANGE));
}

OsError invalid_name() {
    return os_error(ERROR_INVALID_NAME);
}

} // namespace zento::platform::win32
