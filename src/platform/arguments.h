#pragma once
// The running program's arguments.

#include "platform/error.h"

#include <expected>
#include <string>
#include <vector>

namespace zento::platform {

// The program's arguments after its name, as UTF-8, from the argc and argv that main received. On Windows
// argv holds them in the ANSI code page, which cannot spell every name, so there they are read again from the
// UTF-16 command line.
std::expected<std::vector<std::string>, OsError> program_arguments(int argc, char** argv);

} // namespace zento::platform
