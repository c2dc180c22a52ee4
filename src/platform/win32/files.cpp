// Win32 side: what is at a path, and the files of a directory created, written, removed and renamed by their
// full paths, which lead through the levels the directory holds (directory_levels.cpp). Every path goes to
// the system in its extended-length form, so that MAX_PATH does not stop a deep entry.
#include "platform/files.h"

#include "platform/detail/native_path.h"
#include "platform/detail/win32/files.h"
#include "platform/detail/win32/handle.h"
#include "platform/detail/win32/system_path.h"

#include <algorithm>
#include <memory>
#include <windows.h>

namespace zento::platform {

using win32::entry_info;
using win32::ENTRY_ITSELF;
using win32::Handle;
using win32::invalid_name;
using win32::is_directory;
using win32::link_at;
using win32::system_path;

namespace {
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// FileDispositionInfoEx; mingw-w64 hides it behind a _WIN32_WINNT value that no setting reaches.
constexpr auto DISPOSITION_INFO_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

bool is_link(const FILE_ATTRIBUTE_TAG_INFO& info) {
    return win32::is_link(info.FileAttributes, info.ReparseTag);
}

bool is_reparse_point(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Wine opens a Unix link to a directory as the directory, without the reparse attribute, but lists it as a
// reparse point; a handle that Windows opens on the entry itself always carries the attribute.
bool listed_as_reparse_point(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && is_reparse_point(attributes);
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
// any kind (to a directory too); a real directory, a cloud or other reparse point that is no link among them,
// is refused with refusal.
std::expected<void, OsError> delete_entry(const std::wstring& path, DWORD refusal) {
    const Handle entry(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                   SHARE_ALL, nullptr, OPEN_EXISTING, ENTRY_ITSELF, nullptr));
    if (!entry.valid()) {
        return std::unexpected(last_error());
    }
    const auto info = entry_info(entry.get());
    if (!info) {
        return std::unexpected(last_error());
    }
    if (is_directory(info->FileAttributes) && !is_link(*info)) {
        return std::unexpected(os_error(refusal));
    }
    return delete_open_entry(entry.get());
}

// The attributes and reparse tag of the entry at path itself (flags ENTRY_ITSELF), or of what a link there
// points to (FILE_FLAG_BACKUP_SEMANTICS alone).
std::optional<FILE_ATTRIBUTE_TAG_INFO> info_at(const std::wstring& path, DWORD flags) {
    const Handle entry(
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING, flags, nullptr));
    return entry.valid() ? entry_info(entry.get()) : std::nullopt;
}

// Another process holding the file without write sharing (a running executable among them) answers
// ERROR_SHARING_VIOLATION or ERROR_LOCK_VIOLATION: that is the locked case.
CreateFileError create_error(DWORD code) {
    return {os_error(code), code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION};
}
} // namespace

namespace win32 {
std::optional<FILE_ATTRIBUTE_TAG_INFO> entry_info(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) {
        return std::nullopt;
    }
    return info;
}

bool is_link(DWORD attributes, DWORD reparse_tag) {
    return is_reparse_point(attributes) && IsReparseTagNameSurrogate(reparse_tag);
}

ExistingOutput existing_output(const std::wstring& path) {
    const Handle entry(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                   ENTRY_ITSELF, nullptr));
    const auto info = entry.valid() ? entry_info(entry.get()) : std::nullopt;
    if (!info) {
        return {};
    }
    const bool link = is_link(info->FileAttributes, info->ReparseTag);
    return {link, link ? 0 : info->FileAttributes};
}

bool link_at(const std::wstring& path, const FILE_ATTRIBUTE_TAG_INFO& info) {
    return is_link(info.FileAttributes, info.ReparseTag) ||
           (!is_reparse_point(info.FileAttributes) && listed_as_reparse_point(path));
}

DWORD output_flags(DWORD existing_attributes) {
    const DWORD kept = existing_attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    const DWORD itself = is_reparse_point(existing_attributes) ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;
    return (kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL) | itself;
}
} // namespace win32

bool is_link(const std::filesystem::path& path) {
    if (holds_nul(path)) {
        return false;
    }
    const std::wstring native = system_path(path);
    const auto info = info_at(native, ENTRY_ITSELF);
    return info && link_at(native, *info);
}

std::expected<std::size_t, OsError> read_file_start(const std::filesystem::path& path,
                                                    std::span<std::uint8_t> buffer) {
    if (holds_nul(path)) {
        return std::unexpected(invalid_name());
    }
    const Handle file(CreateFileW(system_path(path).c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        return std::unexpected(last_error());
    }
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - filled, 1U << 30));
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer.data() + filled, chunk, &got, nullptr)) {
            return std::unexpected(last_error());
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    return filled;
}

FileKind file_kind(const std::filesystem::path& path) {
    if (holds_nul(path)) {
        return FileKind::Missing;
    }
    const std::wstring native = system_path(path);
    auto info = info_at(native, ENTRY_ITSELF);
    if (info && is_link(*info)) {
        info = info_at(native, FILE_FLAG_BACKUP_SEMANTICS);
    }
    if (!info) {
        return FileKind::Missing;
    }
    return is_directory(info->FileAttributes) ? FileKind::Directory : FileKind::Other;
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

std::expected<void, OsError> OutputFile::seek(std::uint64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), to, nullptr, FILE_BEGIN)) {
        return std::unexpected(last_error());
    }
    return {};
}

std::expected<void, OsError> OutputFile::set_size(std::uint64_t size) {
    if (auto moved = seek(size); !moved) {
        return moved;
    }
    if (!SetEndOfFile(reinterpret_cast<HANDLE>(handle_))) {
        return std::unexpected(last_error());
    }
    return {};
}

std::expected<FileIdentity, OsError> OutputFile::identity() const {
    const auto identity = win32::handle_identity(reinterpret_cast<HANDLE>(handle_));
    if (!identity) {
        return std::unexpected(last_error());
    }
    return *identity;
}

namespace {
// A missing entry, or one whose folder is missing.
bool missing(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

Directory::EntryType entry_type_of(const std::wstring& path, const FILE_ATTRIBUTE_TAG_INFO& info) {
    using enum Directory::EntryType;
    if (link_at(path, info)) {
        return Link;
    }
    return is_directory(info.FileAttributes) ? Folder : File;
}

struct FindCloser {
    void operator()(HANDLE find) const { FindClose(find); }
};
} // namespace

std::expected<Directory::EntryType, OsError> Directory::entry_type(const std::filesystem::path& name) const {
    if (holds_nul(name) || !is_single_level(name)) {
        return std::unexpected(invalid_name());
    }
    const std::wstring path = system_path(path_ / name);
    const Handle entry(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                   ENTRY_ITSELF, nullptr));
    if (!entry.valid()) {
        if (const DWORD code = GetLastError(); !missing(code)) {
            return std::unexpected(os_error(code));
        }
        return EntryType::Missing;
    }
    const auto info = entry_info(entry.get());
    if (!info) {
        return std::unexpected(last_error());
    }
    return entry_type_of(path, *info);
}

// The listing's attributes tell a reparse point; whether it is a link, and a file's identity, come from a
// handle on the entry itself. An entry gone between the listing and that look is left out.
std::expected<std::vector<Directory::ListedEntry>, OsError> Directory::list() const {
    WIN32_FIND_DATAW found{};
    const HANDLE first = FindFirstFileExW(system_path(path_ / L"*").c_str(), FindExInfoBasic, &found,
                                          FindExSearchNameMatch, nullptr, 0);
    if (first == INVALID_HANDLE_VALUE) {
        return std::unexpected(last_error());
    }
    const std::unique_ptr<void, FindCloser> find(first);
    std::vector<ListedEntry> entries;
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        const std::wstring path = system_path(path_ / std::filesystem::path(name));
        ListedEntry entry{.name = std::filesystem::path(name)};
        const Handle item(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                      ENTRY_ITSELF, nullptr));
        const auto info = item.valid() ? entry_info(item.get()) : std::nullopt;
        BY_HANDLE_FILE_INFORMATION details{};
        const auto identity = info ? win32::handle_identity(item.get()) : std::nullopt;
        if (!identity || !GetFileInformationByHandle(item.get(), &details)) {
            if (const DWORD code = GetLastError(); !missing(code)) {
                return std::unexpected(os_error(code));
            }
            continue;
        }
        entry.type = entry_type_of(path, *info);
        if (entry.type == EntryType::File) {
            entry.identity = *identity;
            entry.size = (static_cast<std::uint64_t>(details.nFileSizeHigh) << 32) | details.nFileSizeLow;
        }
        entries.push_back(std::move(entry));
    } while (FindNextFileW(find.get(), &found));
    if (const DWORD code = GetLastError(); code != ERROR_NO_MORE_FILES) {
        return std::unexpected(os_error(code));
    }
    return entries;
}

std::expected<OutputFile, OsError> Directory::create_new_file(const std::filesystem::path& name) const {
    if (holds_nul(name) || !is_single_level(name)) {
        return std::unexpected(invalid_name());
    }
    const win32::CreateCall call = win32::new_file_call();
    const HANDLE file = CreateFileW(system_path(path_ / name).c_str(), call.access, call.share, nullptr,
                                    call.disposition, call.flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::unexpected(last_error());
    }
    return OutputFile(reinterpret_cast<std::intptr_t>(file));
}

std::expected<InputFile, OpenInputError> Directory::open_input(const std::filesystem::path& name) const {
    if (holds_nul(name) || !is_single_level(name)) {
        return std::unexpected(OpenInputError{invalid_name()});
    }
    return win32::open_input_path(path_ / name);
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

namespace {
// The rest of an open file, up to limit bytes and one more to tell a larger one.
std::expected<SmallFile, OsError> read_up_to(HANDLE file, std::size_t limit) {
    if (GetFileType(file) != FILE_TYPE_DISK) {
        return SmallFile{SmallFile::Kind::NotRegular};
    }
    SmallFile read{SmallFile::Kind::Read};
    read.bytes.resize(limit + 1);
    std::size_t got = 0;
    while (got < read.bytes.size()) {
        DWORD count = 0;
        if (!ReadFile(file, read.bytes.data() + got, static_cast<DWORD>(read.bytes.size() - got), &count,
                      nullptr)) {
            return std::unexpected(last_error());
        }
        if (count == 0) {
            break;
        }
        got += count;
    }
    if (got > limit) {
        return SmallFile{SmallFile::Kind::TooLarge};
    }
    read.bytes.resize(got);
    return read;
}
} // namespace

// The new file's security is the folder's inherited one, as for any file made anew.
std::expected<OutputFile, CreateFileError> Directory::create_replacement(const std::filesystem::path& name,
                                                                         const std::filesystem::path&,
                                                                         bool executable) const {
    return create_file_once(name, executable);
}

// No execute bit to give: a handle without access (CreateFile's remarks: 0 queries attributes only) tells
// that the file is there.
std::expected<void, OsError> Directory::add_execute_bits(const std::filesystem::path& name) const {
    if (holds_nul(name) || !is_single_level(name)) {
        return std::unexpected(invalid_name());
    }
    const Handle entry(CreateFileW(system_path(path_ / name).c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                   ENTRY_ITSELF, nullptr));
    if (!entry.valid()) {
        return std::unexpected(last_error());
    }
    return {};
}

// ENTRY_ITSELF (FILE_FLAG_OPEN_REPARSE_POINT) opens a link itself, never what it points to (CreateFile's
// remarks); a reparse point that is no link is opened again through its filter, as the file it is.
std::expected<SmallFile, OsError> Directory::read_small_file(const std::filesystem::path& name,
                                                             std::size_t limit) const {
    if (holds_nul(name) || !is_single_level(name)) {
        return std::unexpected(invalid_name());
    }
    const std::wstring path = system_path(path_ / name);
    const Handle entry(
        CreateFileW(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, ENTRY_ITSELF, nullptr));
    if (!entry.valid()) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            return SmallFile{SmallFile::Kind::Missing};
        }
        return std::unexpected(os_error(code));
    }
    const auto info = entry_info(entry.get());
    if (!info) {
        return std::unexpected(last_error());
    }
    if (link_at(path, *info)) {
        return SmallFile{SmallFile::Kind::Link};
    }
    if (is_directory(info->FileAttributes)) {
        return SmallFile{SmallFile::Kind::NotRegular};
    }
    if (!is_reparse_point(info->FileAttributes)) {
        return read_up_to(entry.get(), limit);
    }
    const Handle served(CreateFileW(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!served.valid()) {
        return std::unexpected(last_error());
    }
    return read_up_to(served.get(), limit);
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
