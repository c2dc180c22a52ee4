// Win32 side: Ctrl+C and Ctrl+Break noted by the console control handler.
#include "platform/interruption.h"

#include "platform/detail/win32/console_line.h"

#include <atomic>
#include <windows.h>

namespace zento::platform {

namespace win32 {
bool takes_control_event(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}
} // namespace win32

namespace {

std::atomic<bool> noted{false};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI note_control(DWORD event) {
    if (!win32::takes_control_event(event)) {
        return FALSE;
    }
    noted.store(true, std::memory_order_relaxed);
    return TRUE;
}

} // namespace

Interruption::Interruption() {
    noted.store(false);
    SetConsoleCtrlHandler(note_control, TRUE);
}

Interruption::~Interruption() {
    SetConsoleCtrlHandler(note_control, FALSE);
}

bool interrupted() {
    return noted.load(std::memory_order_relaxed);
}

int interrupted_exit_code() {
    return static_cast<int>(STATUS_CONTROL_C_EXIT);
}

} // namespace zento::platform
