#pragma once
// The running program's arguments.

#include "platform/error.h"

#include <expected>
#include <string>
#include <vector>

namespace zento::platform {

// The program's arguments after its name, as UTF-8. POSIX: argv's bytes as they are, taken to be UTF-8.
// Windows: argv holds them in the ANSI code page, which cannot spell every name, so they are read again from
// the UTF-16 command line and split by CommandLineToArgvW's rules (argc and argv unused); unpaired
// surrogates become U+FFFD.
std::expected<std::vector<std::string>, OsError> program_arguments(int argc, char** argv);

} // namespace zento::platform
