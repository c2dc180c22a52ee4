#pragma once
// Secrets typed at the terminal: one line read without echo.

#include "common/secret_text.h"

#include <expected>
#include <string>
#include <string_view>

namespace zento::platform {

// Writes prompt to the terminal, then reads one line from it with echo off, the line end not part of it;
// echo is restored on every path. The terminal is the process's own, whatever standard input is. Fails with
// a text when there is no terminal, when the input ends before a line end or the line does not fit in a
// SecretText. POSIX: the controlling terminal (/dev/tty), its echo also restored when SIGINT, SIGTERM,
// SIGHUP or SIGQUIT end the process meanwhile; the line's bytes are kept as they are. Windows: the console
// (CONIN$ and CONOUT$), its echo also restored when Ctrl+C or closing the console ends the process; the
// line arrives as UTF-16, at most SecretText::CAPACITY units, and is kept as UTF-8.
std::expected<SecretText, std::string> read_secret_line(std::string_view prompt);

} // namespace zento::platform
