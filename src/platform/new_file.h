#pragma once
// Files made whole in one call, never over an existing one.

#include "platform/error.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

namespace zento::platform {

enum class FileAccess {
    // As the system's defaults give it. POSIX: read and write for everyone, less the umask; Windows: the
    // folder's inherited permissions.
    Shared,
    // Read by everyone, written by the owner. POSIX: mode 0644, whatever the umask; Windows: as Shared.
    Published,
    // Read and written by the owner alone. POSIX: mode 0600, whatever the umask; Windows: a protected DACL
    // (nothing inherited from the folder) with one entry, full access for the process's user; only those
    // who may take ownership or bypass the DACL get past it.
    OwnerOnly,
};

struct NewFileError {
    OsError error;
    bool exists = false; // something is at the path already; it was left alone
};

// Creates the file at path, which must not exist (a link there counts as existing), writes data to it and
// flushes it to the device. A file that fails part way is removed. POSIX: O_CREAT | O_EXCL | O_NOFOLLOW,
// fsync; another process may open the file while it is written. Windows: CREATE_NEW with no sharing, so
// nobody opens it before it is whole, FlushFileBuffers.
std::expected<void, NewFileError> write_new_file(const std::filesystem::path& path,
                                                 std::span<const std::uint8_t> data, FileAccess access);

} // namespace zento::platform
