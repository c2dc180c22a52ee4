// What the Win32 calls of the progress line and of Ctrl+C receive. Wine's console neither refuses virtual
// terminal processing as consoles before Windows 10 do nor delivers Ctrl+C to a program under test, so the
// mode asked for and the events taken are checked as they are handed on.
#include "platform/detail/win32/console_line.h"

#include <gtest/gtest.h>

namespace zento::platform::win32 {
namespace {

TEST(Win32ConsoleLine, VirtualTerminalProcessingIsAddedToTheModeThere) {
    // SetConsoleMode on a screen buffer: ENABLE_VIRTUAL_TERMINAL_PROCESSING makes it parse VT sequences.
    struct Case {
        DWORD mode;
        DWORD line;
    };
    constexpr DWORD USUAL = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    for (const Case& c : {
             Case{USUAL, USUAL | ENABLE_VIRTUAL_TERMINAL_PROCESSING},
             Case{USUAL | ENABLE_VIRTUAL_TERMINAL_PROCESSING, USUAL | ENABLE_VIRTUAL_TERMINAL_PROCESSING},
             Case{0, ENABLE_VIRTUAL_TERMINAL_PROCESSING},
         }) {
        EXPECT_EQ(line_output_mode(c.mode), c.line) << std::hex << c.mode;
    }
}

TEST(Win32ConsoleLine, OnlyCtrlCAndCtrlBreakAreTaken) {
    // HandlerRoutine: for CTRL_CLOSE_EVENT, LOGOFF and SHUTDOWN the process ends once the handler returns.
    EXPECT_TRUE(takes_control_event(CTRL_C_EVENT));
    EXPECT_TRUE(takes_control_event(CTRL_BREAK_EVENT));
    EXPECT_FALSE(takes_control_event(CTRL_CLOSE_EVENT));
    EXPECT_FALSE(takes_control_event(CTRL_LOGOFF_EVENT));
    EXPECT_FALSE(takes_control_event(CTRL_SHUTDOWN_EVENT));
}

} // namespace
} // namespace zento::platform::win32
