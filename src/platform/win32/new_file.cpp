// Win32 side: a file made whole with CREATE_NEW, owner-only through its DACL when asked.
#include "platform/new_file.h"

#include "platform/detail/native_path.h"
#include "platform/detail/win32/handle.h"
#include "platform/detail/win32/owner_only.h"
#include "platform/detail/win32/system_path.h"

#include <windows.h>

namespace zento::platform {

namespace {
std::expected<void, OsError> write_and_flush(HANDLE file, std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1U << 30));
        DWORD written = 0;
        if (!WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0) {
            return std::unexpected(last_error());
        }
        data = data.subspan(written);
    }
    if (!FlushFileBuffers(file)) {
        return std::unexpected(last_error());
    }
    return {};
}
} // namespace

std::expected<void, NewFileError> write_new_file(const std::filesystem::path& path,
                                                 std::span<const std::uint8_t> data, FileAccess access) {
    if (holds_nul(path)) {
        return std::unexpected(NewFileError{win32::invalid_name(), false});
    }
    std::unique_ptr<win32::OwnerOnlySecurity> security;
    if (access == FileAccess::OwnerOnly) {
        auto made = win32::OwnerOnlySecurity::make();
        if (!made) {
            return std::unexpected(NewFileError{made.error(), false});
        }
        security = std::move(*made);
    }
    const std::wstring name = win32::system_path(path);
    // CREATE_NEW fails on any entry at the name, a link included, and never opens what is there.
    win32::Handle file(CreateFileW(name.c_str(), GENERIC_WRITE, 0,
                                   security ? security->attributes() : nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const OsError error = last_error();
        return std::unexpected(
            NewFileError{error, error.code == ERROR_FILE_EXISTS || error.code == ERROR_ALREADY_EXISTS});
    }
    auto written = write_and_flush(file.get(), data);
    const bool closed = CloseHandle(file.release()) != 0;
    if (!written || !closed) {
        const OsError error = written ? last_error() : written.error();
        DeleteFileW(name.c_str());
        return std::unexpected(NewFileError{error, false});
    }
    return {};
}

} // namespace zento::platform
