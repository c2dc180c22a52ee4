#pragma once
// What every subcommand of zento-release shares: its form, its exit codes and the answer to --help,
// --version and a mistake in its command line.

#include "common/options.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zento::release {

inline constexpr std::string_view TOOL_NAME = "zento-release";

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = options::EXIT_USAGE; // bad arguments

// The progress line that pack and verify draw on a terminal's standard error, left out.
inline constexpr options::Option QUIET_OPTION{.name = "--quiet",
                                              .about = "no progress line, even on a terminal"};

// The release before the one at hand, given as its package; pack and verify each give it as a folder
// (--previous, with its own words) or as this, never both.
inline constexpr std::string_view PREVIOUS_ALTERNATIVES = "previous";
inline constexpr options::Option PREVIOUS_PACKAGE_OPTION{.name = "--previous-package",
                                                         .value = "ZIP",
                                                         .about = "the release before, as its package",
                                                         .alternatives = PREVIOUS_ALTERNATIVES};

// A subcommand takes the arguments after its name and returns the exit code; it prints what it did to the
// standard output and what went wrong to the standard error.
using Command = int (*)(std::span<const std::string> arguments);

// The help or the version line on the standard output, or the mistake and the usage on the standard error:
// the exit code; nothing when the command is to run.
std::optional<int> answered(const options::Command& command,
                            const std::expected<options::CommandLine, options::Failure>& line);

// The path an option names, when given.
std::optional<std::filesystem::path> path_given(const options::Given& given, std::string_view name);

} // namespace zento::release
