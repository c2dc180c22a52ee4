// Win32 side: paths are UTF-16, compared in the extended-length form that the file calls take; a file is its
// volume and file id.
#include "platform/paths.h"

#include "platform/detail/native_path.h"
#include "platform/detail/win32/files.h"
#include "platform/detail/win32/handle.h"
#include "platform/detail/win32/system_path.h"
#include "platform/win32/utf16.h"

#include <cstring>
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

// FILE_ID_INFO's 128-bit id is unique on ReFS too, where the 64-bit index of GetFileInformationByHandle may
// not be; file systems without it (FAT) give that index. FILE_READ_ATTRIBUTES is granted whatever the
// sharing of those who hold the file, and FILE_FLAG_BACKUP_SEMANTICS opens a directory. An id of zero
// (some network servers give every file that one) tells nothing.
namespace {
std::optional<FileIdentity> known(const FileIdentity& identity) {
    if (identity.file == decltype(identity.file){}) {
        return std::nullopt;
    }
    return identity;
}
} // namespace

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
    if (holds_nul(path)) {
        return std::nullopt;
    }
    const win32::Handle file(CreateFileW(win32::system_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        return std::nullopt;
    }
    const auto identity = win32::handle_identity(file.get());
    return identity ? known(*identity) : std::nullopt;
}

namespace win32 {
std::optional<FileIdentity> handle_identity(HANDLE file) {
    FileIdentity identity;
    if (FILE_ID_INFO id{}; GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id)) {
        identity.volume = id.VolumeSerialNumber;
        static_assert(sizeof id.FileId.Identifier == sizeof identity.file);
        std::memcpy(identity.file.data(), id.FileId.Identifier, sizeof id.FileId.Identifier);
        return identity;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
        return std::nullopt;
    }
    identity.volume = info.dwVolumeSerialNumber;
    const std::uint64_t index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    std::memcpy(identity.file.data(), &index, sizeof index);
    return identity;
}
} // namespace win32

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
