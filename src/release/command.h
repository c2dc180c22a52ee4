#pragma once
// What every subcommand of zento-release shares: its form and its exit codes.

#include <span>
#include <string>

namespace zento::release {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2; // bad arguments

// A subcommand takes the arguments after its name and returns the exit code; it prints what it did to the
// standard output and what went wrong to the standard error.
using Command = int (*)(std::span<const std::string> arguments);

} // namespace zento::release
