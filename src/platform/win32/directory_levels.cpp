// Win32 side: a directory's levels held as handles. Windows has no call that opens a name relative to a held
// directory, so each level, and every file call of the directory after it, takes the full path; what keeps
// that path leading through the levels held is their sharing (LEVEL_SHARE).
#include "platform/detail/directory_levels.h"

#include "platform/detail/win32/files.h"
#include "platform/detail/win32/handle.h"
#include "platform/detail/win32/system_path.h"

#include <windows.h>

namespace zento::platform {

using win32::entry_info;
using win32::Handle;
using win32::is_directory;

namespace {
// Listing and traversal are data access, and only a handle with data access takes part in the sharing
// checks: LEVEL_SHARE binds only because of them.
constexpr DWORD LEVEL_ACCESS = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
// No FILE_SHARE_DELETE: while a level is held, an open that asks for DELETE access, which renaming, removing
// or replacing the directory takes, fails with a sharing violation. So no level from the base down can be
// renamed and a link put in its place, and each full path goes where the levels held are. Adding it would let
// that happen between two calls: the next file would go wherever the link leads (win32_files_test renames
// the levels of an open directory).
constexpr DWORD LEVEL_SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The level at path, whose parent is held, never followed when it is a link (nullopt); made first when it is
// missing and create_missing. A level that is no directory answers ERROR_DIRECTORY. The handle's attributes
// and reparse tag tell a link; a directory that is a reparse point of another kind (a cloud folder) is
// entered. Where the handle shows no reparse point, the path's listing is asked once the level is held.
std::expected<std::optional<Directory::Level>, OsError>
open_level_at(const std::wstring& path, const std::filesystem::path& name, bool create_missing) {
    bool made = false;
    for (bool may_create = create_missing;; may_create = false) {
        const HANDLE level = CreateFileW(path.c_str(), LEVEL_ACCESS, LEVEL_SHARE, nullptr, OPEN_EXISTING,
                                         win32::ENTRY_ITSELF, nullptr);
        if (level != INVALID_HANDLE_VALUE) {
            Handle held(level);
            const auto info = entry_info(level);
            if (!info) {
                return std::unexpected(last_error());
            }
            if (win32::link_at(path, *info)) {
                return std::nullopt;
            }
            if (!is_directory(info->FileAttributes)) {
                return std::unexpected(os_error(ERROR_DIRECTORY));
            }
            return Directory::Level{name, reinterpret_cast<std::intptr_t>(held.release()), made};
        }
        const DWORD code = GetLastError();
        if ((code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) || !may_create) {
            return std::unexpected(os_error(code));
        }
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            made = true;
        } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return std::unexpected(last_error());
        }
    }
}
} // namespace

// The base is held like every level below it; what leads to it is looked up again on every call.
std::expected<std::intptr_t, OsError> open_base_level(const std::filesystem::path& path) {
    Handle base(CreateFileW(win32::system_path(path).c_str(), LEVEL_ACCESS, LEVEL_SHARE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!base.valid()) {
        return std::unexpected(last_error());
    }
    const auto info = entry_info(base.get());
    if (!info) {
        return std::unexpected(last_error());
    }
    if (!is_directory(info->FileAttributes)) {
        return std::unexpected(os_error(ERROR_DIRECTORY));
    }
    return reinterpret_cast<std::intptr_t>(base.release());
}

std::expected<std::optional<Directory::Level>, OsError> open_level(const Directory::Level& /*parent*/,
                                                                   const std::filesystem::path& path,
                                                                   const std::filesystem::path& name,
                                                                   bool create_missing) {
    return open_level_at(win32::system_path(path), name, create_missing);
}

void close_level(std::intptr_t handle) {
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

OsError invalid_path_error() {
    return win32::invalid_name();
}

} // namespace zento::platform
