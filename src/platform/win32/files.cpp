// Win32 side: removing, creating and writing files.
#include "platform/native_path.h"
#include "platform/platform.h"
#include "platform/win32/handle.h"

#include <algorithm>
#include <windows.h>

namespace zento::platform {

using win32::Handle;
using win32::invalid_name;
using win32::last_error;

namespace {
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// FileDispositionInfoEx; mingw-w64 hides it behind a _WIN32_WINNT value that no setting reaches.
constexpr auto DISPOSITION_INFO_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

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

// Opening without FILE_FLAG_BACKUP_SEMANTICS fails for a directory, so a directory is never removed here.
std::expected<void, OsError> delete_ignoring_read_only(const std::filesystem::path& path) {
    const Handle file(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                  SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        return std::unexpected(last_error());
    }
    FILE_DISPOSITION_INFO_EX disposition{};
    disposition.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                        FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE;
    if (SetFileInformationByHandle(file.get(), DISPOSITION_INFO_EX, &disposition, sizeof disposition)) {
        return {};
    }
    if (const DWORD code = GetLastError();
        code != ERROR_INVALID_PARAMETER && code != ERROR_NOT_SUPPORTED && code != ERROR_INVALID_FUNCTION) {
        return std::unexpected(os_error(code));
    }
    return clear_read_only_and_delete(file.get());
}
} // namespace

std::expected<void, OsError> remove_file(const std::filesystem::path& path) {
    if (holds_nul(path)) {
        return std::unexpected(invalid_name());
    }
    if (DeleteFileW(path.c_str())) {
        return {};
    }
    if (const DWORD code = GetLastError(); code != ERROR_ACCESS_DENIED) {
        return std::unexpected(os_error(code));
    }
    return delete_ignoring_read_only(path);
}

namespace {
// ERROR_SUCCESS when path is a directory afterwards, made now or there before, whatever the refusal said (a
// drive root answers access denied); otherwise the refusal.
DWORD make_directory(const std::filesystem::path& path) {
    if (CreateDirectoryW(path.c_str(), nullptr)) {
        return ERROR_SUCCESS;
    }
    const DWORD code = GetLastError();
    return file_kind(path) == FileKind::Directory ? ERROR_SUCCESS : code;
}
} // namespace

// Ancestors first, each one only when the directory below it cannot be created for want of it.
std::expected<void, OsError> create_directories(const std::filesystem::path& path) {
    if (holds_nul(path)) {
        return std::unexpected(invalid_name());
    }
    const DWORD code = make_directory(path);
    if (code == ERROR_SUCCESS) {
        return {};
    }
    const std::filesystem::path parent = path.parent_path();
    if (code != ERROR_PATH_NOT_FOUND || parent == path || parent.empty()) {
        return std::unexpected(os_error(code));
    }
    if (auto made = platform::create_directories(parent); !made) {
        return made;
    }
    if (const DWORD again = make_directory(path); again != ERROR_SUCCESS) {
        return std::unexpected(os_error(again));
    }
    return {};
}

namespace {
// The attributes of what a link points to, not of the link itself.
std::optional<DWORD> followed_attributes(const std::filesystem::path& path) {
    const Handle target(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!target.valid() || !GetFileInformationByHandle(target.get(), &info)) {
        return std::nullopt;
    }
    return info.dwFileAttributes;
}
} // namespace

FileKind file_kind(const std::filesystem::path& path) {
    DWORD attributes = holds_nul(path) ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return FileKind::Missing;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        const auto followed = followed_attributes(path);
        if (!followed) {
            return FileKind::Missing;
        }
        attributes = *followed;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Directory : FileKind::Other;
}

void OutputFile::close() {
    if (handle_ != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = -1;
    }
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

// Another process holding the file without write sharing (a running executable among them) answers
// ERROR_SHARING_VIOLATION or ERROR_LOCK_VIOLATION: that is the locked case. Windows has no execute bit.
std::expected<OutputFile, CreateFileError> create_output_file_once(const std::filesystem::path& path,
                                                                   bool /*executable*/) {
    if (holds_nul(path)) {
        return std::unexpected(CreateFileError{invalid_name(), false});
    }
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        return std::unexpected(
            CreateFileError{os_error(code), code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION});
    }
    return OutputFile(reinterpret_cast<std::intptr_t>(file));
}

} // namespace zento::platform
