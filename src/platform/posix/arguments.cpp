// POSIX side: the program's arguments, which the system hands over as they were given (UTF-8 here).
#include "platform/arguments.h"

namespace zento::platform {

std::expected<std::vector<std::string>, OsError> program_arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return arguments;
}

} // namespace zento::platform
