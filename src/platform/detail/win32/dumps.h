#pragma once
// What forbid_crash_dumps hands to the Win32 calls, for the tests of that seam.

#include <windows.h>
// After windows.h, whose types it uses.
#include <werapi.h>

namespace zento::platform::win32 {

// The process's error mode with the error-reporting dialogs turned off.
UINT crash_error_mode(UINT mode);

inline constexpr DWORD CRASH_REPORT_FLAGS = WER_FAULT_REPORTING_FLAG_NOHEAP;

} // namespace zento::platform::win32
