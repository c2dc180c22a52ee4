// Win32 side: comparing and changing file names, in the extended-length form of the paths.
#include "platform/native_path.h"
#include "platform/platform.h"
#include "platform/win32/handle.h"
#include "platform/win32/system_path.h"

#include <windows.h>

namespace zento::platform {

using win32::invalid_name;
using win32::last_error;
using win32::system_path;

// CompareStringOrdinal's case folding is the system's upper-case table, the one NTFS compares names with.
bool same_path_name(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::wstring left = system_path(a);
    const std::wstring right = system_path(b);
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

namespace {
bool single_levels(const std::filesystem::path& from, const std::filesystem::path& to) {
    return !holds_nul(from) && !holds_nul(to) && is_single_level(from) && is_single_level(to);
}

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
