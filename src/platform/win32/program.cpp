// Win32 side: the running executable, the current directory.
#include "platform/program.h"

#include "platform/detail/win32/long_path.h"

#include <string>
#include <windows.h>

namespace zento::platform {

// GetModuleFileNameW truncates silently to the buffer; a full buffer means: try a larger one. A program
// started through an extended-length path gets that form back; the texts show it without the prefix.
std::expected<std::filesystem::path, OsError> current_exe_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::unexpected(last_error());
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(win32::without_extended_prefix(buffer));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::expected<std::filesystem::path, OsError> current_directory() {
    for (;;) {
        const DWORD needed = GetCurrentDirectoryW(0, nullptr);
        if (needed == 0) {
            return std::unexpected(last_error());
        }
        std::wstring buffer(needed, L'\0');
        const DWORD length = GetCurrentDirectoryW(needed, buffer.data());
        if (length == 0) {
            return std::unexpected(last_error());
        }
        if (length < needed) { // another thread may have changed it in between; then ask again
            buffer.resize(length);
            return std::filesystem::path(std::move(buffer));
        }
    }
}

} // namespace zento::platform
