#pragma once
// Internal to the POSIX side: reading a symbolic link.

#include "platform/error.h"

#include <expected>
#include <string>

namespace zento::platform::posix {

// The target of the link at path, however long it is.
std::expected<std::string, OsError> read_link(const std::string& path);

} // namespace zento::platform::posix
