#pragma once
// Internal to the Win32 side: the console modes and control events of the rewritten line and of Ctrl+C.

#include <windows.h>

namespace zento::platform::win32 {

// The output mode asked of a console for the line: mode with ENABLE_VIRTUAL_TERMINAL_PROCESSING added, so
// that "ESC [ K" erases to the end of the line (consoles before Windows 10 refuse the flag; the line falls
// back to carriage returns there).
DWORD line_output_mode(DWORD mode);

// Whether the control handler takes the event (true: the process goes on, the interruption noted): Ctrl+C
// and Ctrl+Break. For the close, logoff and shutdown events the system ends the process once a handler
// returns, so they are left to the default handler.
bool takes_control_event(DWORD event);

} // namespace zento::platform::win32
