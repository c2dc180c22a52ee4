// Win32 side: no error-reporting dialog, and no heap in the report Windows Error Reporting would make.
#include "platform/dumps.h"

#include "platform/detail/win32/dumps.h"

#include <windows.h>

namespace zento::platform {

namespace win32 {
// SEM_NOGPFAULTERRORBOX: the system does not show the Windows Error Reporting dialog for a fault;
// SEM_FAILCRITICALERRORS: nor the critical-error message box.
UINT crash_error_mode(UINT mode) {
    return mode | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX;
}
} // namespace win32

bool forbid_crash_dumps() {
    SetErrorMode(win32::crash_error_mode(GetErrorMode()));
    return SUCCEEDED(WerSetFlags(win32::CRASH_REPORT_FLAGS));
}

} // namespace zento::platform
