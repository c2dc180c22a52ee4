#pragma once
// The window as a screen reader sees it, through MSAA: WM_GETOBJECT for the client answers with an
// IAccessible read from the window's report, and each new report raises the WinEvents that announce it.

#include "common/clock.h"
#include "window/announcements.h"
#include "window/window_report.h"

#include <functional>
#include <oleacc.h>
#include <optional>
#include <windows.h>

namespace zento::backend::win32 {

// Where the window's accessibility events go: NotifyWinEvent, or a test's record.
using WinEventSink = std::function<void(DWORD event, HWND window, LONG object, LONG child)>;

class AccessibleObject;

// On the window's thread, in a COM apartment that outlives it: LresultFromObject marshals the object.
class AccessibleWindow {
public:
    // `press_close` is what a click on "Đóng" does.
    AccessibleWindow(HWND window, std::function<void()> press_close, WinEventSink events = &NotifyWinEvent);
    // Disconnects the object: clients that still hold it get CO_E_OBJNOTCONNECTED from then on.
    ~AccessibleWindow();
    AccessibleWindow(const AccessibleWindow&) = delete;
    AccessibleWindow& operator=(const AccessibleWindow&) = delete;

    // For the window's procedure: WM_GETOBJECT for the client gets the object, WM_DESTROY disconnects it
    // (and goes on to the default handling); nothing else is answered.
    std::optional<LRESULT> handle(UINT message, WPARAM wparam, LPARAM lparam);
    // On the main thread, each frame: what the object answers from now on, and the events for what changed.
    void report(const WindowReport& report, Clock::time_point now);

private:
    void disconnect();

    HWND window_;
    WinEventSink events_;
    AccessibleObject* object_;     // one reference, until disconnected
    IAccPropServices* properties_; // the annotations' service, until disconnected; none when it is missing
    Announcer announcer_;
};

} // namespace zento::backend::win32
