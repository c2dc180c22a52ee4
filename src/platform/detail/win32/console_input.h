#pragma once
// Internal to the Win32 side: the console input mode in which a secret line is read.

#include <windows.h>

namespace zento::platform::win32 {

// mode without ENABLE_ECHO_INPUT, with ENABLE_LINE_INPUT and ENABLE_PROCESSED_INPUT: the console delivers a
// whole edited line, shows none of it, and Ctrl+C stays a signal. (SetConsoleMode refuses echo without line
// input, so line input is kept on as well.)
DWORD secret_input_mode(DWORD mode);

} // namespace zento::platform::win32
