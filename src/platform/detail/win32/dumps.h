#pragma once
// What forbid_crash_dumps hands to the Win32 calls, for the tests of that seam.

#include <windows.h>

// kernel32's; MinGW's werapi.h does not stand alone.
extern "C" HRESULT WINAPI WerSetFlags(DWORD flags);

namespace zento::platform::win32 {

// The process's error mode with the error-reporting dialogs turned off.
UINT crash_error_mode(UINT mode);

// WER_FAULT_REPORTING_FLAG_NOHEAP (werapi.h): a report of this process's crash holds no heap memory.
inline constexpr DWORD CRASH_REPORT_FLAGS = 1;

} // namespace zento::platform::win32
