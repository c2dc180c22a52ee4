#pragma once
// Internal to the POSIX side: a file opened for reading relative to a directory descriptor (AT_FDCWD for a
// path), never through a link at its name (posix/input_file.cpp).

#include "platform/input_file.h"

#include <cstring>
#include <sys/stat.h>

namespace zento::platform {

// The identity of what fstat or fstatat saw.
inline FileIdentity identity_of(const struct stat& info) {
    FileIdentity identity{static_cast<std::uint64_t>(info.st_dev), {}};
    static_assert(sizeof info.st_ino <= sizeof identity.file);
    std::memcpy(identity.file.data(), &info.st_ino, sizeof info.st_ino);
    return identity;
}

std::expected<InputFile, OpenInputError> open_input_at(int dir, const char* name);

} // namespace zento::platform
