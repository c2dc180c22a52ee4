#pragma once
// Building /bin/sh command lines for the tools the tests run, and reading their line output back.

#include <string>
#include <string_view>
#include <vector>

namespace zento::test {

// text as one word for /bin/sh, whatever characters it holds.
std::string shell_quoted(std::string_view text);

// The lines of text, without their line breaks; no empty last line for a trailing break.
std::vector<std::string> split_lines(std::string_view text);

} // namespace zento::test
