#pragma once
// Secrets typed at the terminal: one line read without echo.

#include "common/secret_text.h"

#include <expected>
#include <string>
#include <string_view>

namespace zento::platform {

// Writes prompt to the terminal, then reads one line from it with echo off, the line end not part of it;
// echo is restored on every path. The terminal is the process's controlling one (/dev/tty; CONIN$ and
// CONOUT$ on Windows, where the line arrives as UTF-16 and is kept as UTF-8), whatever standard input is.
// Fails with a text when there is no terminal, when the input ends before a line end or the line does not
// fit in a SecretText.
std::expected<SecretText, std::string> read_secret_line(std::string_view prompt);

} // namespace zento::platform
