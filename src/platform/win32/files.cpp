// Win32 side: directories walked through held handles, creating, writing, removing and renaming files in
// them. Every path goes to the system in its extended-length form, so that MAX_PATH does not stop a deep
// entry.
#include "platform/files.h"

#include "platform/directory_levels.h"
#include "platform/native_path.h"
#include "platform/win32/files.h"
#include "platform/win32/handle.h"
#include "platform/win32/system_path.h"

#include <algorithm>
#include <windows.h>

namespace zento::platform {

using win32::Handle;
using win32::invalid_name;
using win32::system_path;

namespace {
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// FileDispositionInfoEx; mingw-w64 hides it behind a _WIN32_WINNT value that no setting reaches.
constexpr auto DISPOSITION_INFO_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
// What a level is opened with: listing and traversal are data access, so that the missing delete sharing
// binds: while the handle is held, nobody can rename, delete or replace the directory.
constexpr DWORD LEVEL_ACCESS = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr DWORD LEVEL_SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE;
// The entry itself, not what a link at it points to; a directory opens too.
constexpr DWORD ENTRY_ITSELF = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

std::optional<DWORD> attributes_of(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        return std::nullopt;
    }
    return info.dwFileAttributes;
}

bool is_link(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool is_directory(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool listed_as_link(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && is_link(attributes);
}

// Sets only the attributes; zero times leave the file's times as they are.
bool set_attributes(HANDLE file, DWORD attributes) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Without support for the extended disposition class (older systems answer ERROR_INVALID_PARAMETER, some
// file systems ERROR_NOT_SUPPORTED): drop the read-only attribute, then mark the file the classic way. A file
// that cannot be marked gets its attributes back.
std::expected<void, OsError> clear_read_only_and_delete(HANDLE file) {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        return std::unexpected(last_error());
    }
    if (!set_attributes(file, basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
        return std::unexpected(last_error());
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) {
        const OsError error = last_error();
        static_cast<void>(set_attributes(file, basic.FileAttributes));
        return std::unexpected(error);
    }
    return {};
}

// Marks the open entry for removal with POSIX semantics, its read-only attribute ignored.
std::expected<void, OsError> delete_open_entry(HANDLE entry) {
    FILE_DISPOSITION_INFO_EX disposition{};
    disposition.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                        FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE;
    if (SetFileInformationByHandle(entry, DISPOSITION_INFO_EX, &disposition, sizeof disposition)) {
        return {};
    }
    if (const DWORD code = GetLastError();
        code != ERROR_INVALID_PARAMETER && code != ERROR_NOT_SUPPORTED && code != ERROR_INVALID_FUNCTION) {
        return std::unexpected(os_error(code));
    }
    return clear_read_only_and_delete(entry);
}

// The entry at path removed through a handle on the entry itself: a file, read-only or not, or a link of
// any kind (to a directory too); a real directory is refused with refusal.
std::expected<void, OsError> delete_entry(const std::wstring& path, DWORD refusal) {
    const Handle entry(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                   SHARE_ALL, nullptr, OPEN_EXISTING, ENTRY_ITSELF, nullptr));
    if (!entry.valid()) {
        return std::unexpected(last_error());
    }
    const auto attributes = attributes_of(entry.get());
    if (!attributes) {
        return std::unexpected(last_error());
    }
    if (is_directory(*attributes) && !is_link(*attributes)) {
        return std::unexpected(os_error(refusal));
    }
    return delete_open_entry(entry.get());
}

// The level at path, whose parent is held, never followed when it is a link (nullopt); made first when it is
// missing and create_missing. A level that is no directory answers ERROR_DIRECTORY. The handle's attributes
// tell a link on Windows; the path's too where the handle's do not carry it (Wine opens a Unix link to a
// directory as the directory, but lists it as a reparse point). The path is asked once the level is held.
std::expected<std::optional<Directory::Level>, OsError>
open_level_at(const std::wstring& path, const std::filesystem::path& name, bool create_missing) {
    bool made = false;
    for (bool may_create = create_missing;; may_create = false) {
        const HANDLE level = CreateFileW(path.c_str(), LEVEL_ACCESS, LEVEL_SHARE, nullptr, OPEN_EXISTING,
                                         ENTRY_ITSELF, nullptr);
        if (level != INVALID_HANDLE_VALUE) {
            Handle held(level);
            const auto attributes = attributes_of(level);
            if (!attributes) {
                return std::unexpected(last_error());
            }
            if (is_link(*attributes) || listed_as_link(path)) {
                return std::nullopt;
            }
            if (!is_directory(*attributes)) {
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

// Another process holding the file without write sharing (a running executable among them) answers
// ERROR_SHARING_VIOLATION or ERROR_LOCK_VIOLATION: that is the locked case.
CreateFileError create_error(DWORD code) {
    return {os_error(code), code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION};
}
} // namespace

namespace win32 {
ExistingOutput existing_output(const std::wstring& path) {
    const Handle entry(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                   ENTRY_ITSELF, nullptr));
    const auto attributes = entry.valid() ? attributes_of(entry.get()) : std::nullopt;
    if (!attributes) {
        return {};
    }
    return {is_link(*attributes), is_link(*attributes) ? 0 : *attributes};
}

DWORD output_flags(DWORD existing_attributes) {
    const DWORD kept = existing_attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    return (kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL) | FILE_FLAG_OPEN_REPARSE_POINT;
}
} // namespace win32

namespace {
// The attributes of what a link points to, not of the link itself.
std::optional<DWORD> followed_attributes(const std::wstring& path) {
    const Handle target(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return target.valid() ? attributes_of(target.get()) : std::nullopt;
}
} // namespace

namespace levels {
// Every level from the base down is held without delete sharing until it is closed: the calls on a directory
// take its full path, and no level on it can be renamed or swapped for a link meanwhile.
std::expected<std::intptr_t, OsError> open_base(const std::filesystem::path& path) {
    Handle base(CreateFileW(system_path(path).c_str(), LEVEL_ACCESS, LEVEL_SHARE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!base.valid()) {
        return std::unexpected(last_error());
    }
    const auto attributes = attributes_of(base.get());
    if (!attributes) {
        return std::unexpected(last_error());
    }
    if (!is_directory(*attributes)) {
        return std::unexpected(os_error(ERROR_DIRECTORY));
    }
    return reinterpret_cast<std::intptr_t>(base.release());
}

std::expected<std::optional<Directory::Level>, OsError> open_level(const Directory::Level& /*parent*/,
                                                                   const std::filesystem::path& path,
                                                                   const std::filesystem::path& name,
                                                                   bool create_missing) {
    return open_level_at(system_path(path), name, create_missing);
}

void close_level(std::intptr_t handle) {
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

OsError invalid_path() {
    return invalid_name();
}
} // namespace levels

bool is_link(const std::filesystem::path& path) {
    return !holds_nul(path) && listed_as_link(system_path(path));
}

FileKind file_kind(const std::filesystem::path& path) {
    if (holds_nul(path)) {
        return FileKind::Missing;
    }
    const std::wstring native = system_path(path);
    DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return FileKind::Missing;
    }
    if (is_link(attributes)) {
        const auto followed = followed_attributes(native);
        if (!followed) {
            return FileKind::Missing;
        }
        attributes = *followed;
    }
    return is_directory(attributes) ? FileKind::Directory : FileKind::Other;
}

void OutputFile::close() {
    if (handle_ != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = -1;
    }
}

std::expected<void, OsError> OutputFile::flush_to_device() {
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) {
        return std::unexpected(last_error());
    }
    return {};
}

std::expected<void, OsError> OutputFile::write(std::span<const std::uint8_t> data) {
    constexpr std::size_t MAX_CHUNK = 1u << 30;
    while (!data.empty()) {
        const auto chunk = static_cast<DWORD>(std::min(data.size(), MAX_CHUNK));
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(handle_), data.data(), chunk, &written, nullptr)) {
            return std::unexpected(last_error());
        }
        data = data.subspan(written);
    }
    return {};
}

// In a level made by this directory the file is first made with CREATE_NEW, which fails on anything already
// at the name (ERROR_FILE_EXISTS, CreateFile's remarks), a link included: a new file needs no look at what
// was there. Otherwise, and for a name someone else took meanwhile, a link at the path is removed first and
// the attributes of a hidden or system file are handed on. Windows has no execute bit.
std::expected<OutputFile, CreateFileError> Directory::create_file_once(const std::filesystem::path& name,
                                                                       bool /*executable*/) const {
    if (holds_nul(name) || !is_single_level(name)) {
        return std::unexpected(CreateFileError{invalid_name(), false});
    }
    const std::wstring path = system_path(path_ / name);
    if (levels_.back().made) {
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_NEW,
                                        win32::output_flags(0), nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return OutputFile(reinterpret_cast<std::intptr_t>(file));
        }
        if (const DWORD code = GetLastError(); code != ERROR_FILE_EXISTS) {
            return std::unexpected(create_error(code));
        }
    }
    const win32::ExistingOutput existing = win32::existing_output(path);
    if (existing.link) {
        if (auto removed = delete_entry(path, ERROR_ACCESS_DENIED); !removed) {
            return std::unexpected(CreateFileError{removed.error(), false});
        }
    }
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_ALWAYS,
                                    win32::output_flags(existing.attributes), nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::unexpected(create_error(GetLastError()));
    }
    return OutputFile(reinterpret_cast<std::intptr_t>(file));
}

// DeleteFileW removes a file or a link to one; a read-only file and a link to a directory are refused with
// access denied and are then removed through a handle on the entry itself.
std::expected<void, OsError> Directory::remove_file(const std::filesystem::path& name) const {
    if (holds_nul(name) || !is_single_level(name)) {
        return std::unexpected(invalid_name());
    }
    const std::wstring path = system_path(path_ / name);
    if (DeleteFileW(path.c_str())) {
        return {};
    }
    if (const DWORD code = GetLastError(); code != ERROR_ACCESS_DENIED) {
        return std::unexpected(os_error(code));
    }
    return delete_entry(path, ERROR_ACCESS_DENIED);
}

namespace {
std::expected<void, OsError> move_file(const std::filesystem::path& from, const std::filesystem::path& to,
                                       DWORD flags) {
    if (!MoveFileExW(system_path(from).c_str(), system_path(to).c_str(), flags)) {
        return std::unexpected(last_error());
    }
    return {};
}
} // namespace

// Without MOVEFILE_REPLACE_EXISTING an existing target is refused; without MOVEFILE_COPY_ALLOWED nothing is
// copied. The loader shares a running image for deletion, which lets it be renamed. The levels held open
// keep the directory where it was.
std::expected<void, OsError> Directory::rename_no_replace(const std::filesystem::path& from,
                                                          const std::filesystem::path& to) const {
    if (!single_levels(from, to)) {
        return std::unexpected(invalid_name());
    }
    return move_file(path_ / from, path_ / to, 0);
}

// MOVEFILE_REPLACE_EXISTING replaces a file at to, except a running image (a mapped image cannot be deleted)
// or a read-only file; MOVEFILE_WRITE_THROUGH returns only once the move is on the disk. Without
// MOVEFILE_COPY_ALLOWED the move is a rename within the volume, which NTFS makes in one step.
std::expected<void, OsError> Directory::rename_replace(const std::filesystem::path& from,
                                                       const std::filesystem::path& to) const {
    if (!single_levels(from, to)) {
        return std::unexpected(invalid_name());
    }
    return move_file(path_ / from, path_ / to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

} // namespace zento::platform
