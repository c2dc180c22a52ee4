/*
 * Ties the shared option handling to this tool's version line and the standard streams, and turns
 * an option's UTF-8 value into a path.
 */
#include "release/command.h"

#include "common/version.h"
#include "platform/paths.h"

#include <iostream>

namespace zento::release {

std::optional<int> answered(const options::Command& command,
                            const std::expected<options::CommandLine, options::Failure>& line) {
    return options::answer(command, line, version_line(TOOL_NAME), std::cout, std::cerr);
}

std::optional<std::filesystem::path> path_given(const options::Given& given, std::string_view name) {
    // The value is asked for only once the option is known to be given.
    return given.has(name) ? std::optional(platform::path_from_utf8(given.value(name))) : std::nullopt;
}

} // namespace zento::release
