#pragma once
// Files made whole in one call, never over an existing one.

#include "platform/error.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

namespace zento::platform {

enum class FileAccess {
    Shared,    // as the system's defaults give it
    OwnerOnly, // read and written by the owner alone
};

struct NewFileError {
    OsError error;
    bool exists = false; // something is at the path already; it was left alone
};

// Creates the file at path, which must not exist (a link there counts as existing), writes data to it and
// flushes it to the device. A file that fails part way is removed.
std::expected<void, NewFileError> write_new_file(const std::filesystem::path& path,
                                                 std::span<const std::uint8_t> data, FileAccess access);

} // namespace zento::platform
