// Win32 side: the taskbar button's progress, once the shell has made the button, and the accessibility
// object, through the window's subclassed procedure.
#include "window/backend/desktop_report.h"

#include "common/clock.h"
#include "window/backend/taskbar_progress.h"
#include "window/backend/win32/accessible_window.h"
#include "window/backend/win32/taskbar_button.h"
#include "window/backend/win32/window_messages.h"

#include <GLFW/glfw3.h>
#include <objbase.h>
#include <windows.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>
#include <utility>

namespace zento::backend {

namespace {

// COM on the window's thread for the shell's interfaces, as long as the services live.
class ComApartment {
public:
    ComApartment() : started_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (started_) {
            CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool started_;
};

UINT taskbar_button_created(HWND window) {
    const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
    // A process above Explorer's integrity level (an elevated updater) gets the message only when it lets
    // it through.
    if (message != 0) {
        ChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW, nullptr);
    }
    return message;
}

} // namespace

struct DesktopReport::Services {
    Services(HWND window, std::function<void()> press_close, TaskbarCallsMaker maker)
        : accessible(window, std::move(press_close)), make_calls(std::move(maker)),
          button_created(taskbar_button_created(window)), messages(window) {
        messages.add([this](UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message != 0 && message == button_created) {
                on_button_created();
            }
            return std::nullopt;
        });
        messages.add([this](UINT message, WPARAM wparam, LPARAM lparam) {
            return accessible.handle(message, wparam, lparam);
        });
    }

    // The shell made the window's button (again, after Explorer restarted): it shows no progress yet.
    void on_button_created() {
        taskbar = make_calls ? make_calls() : taskbar_list_calls(messages.window());
        progress.forget();
        follow();
    }

    void follow() {
        if (!taskbar) {
            return;
        }
        if (const std::optional<TaskbarChange> change = progress.follow(last)) {
            apply(*change, *taskbar);
        }
    }

    ComApartment com;
    win32::AccessibleWindow accessible;
    TaskbarCallsMaker make_calls;
    UINT button_created;
    std::unique_ptr<TaskbarCalls> taskbar;
    TaskbarProgress progress;
    WindowReport last;
    // Last, so that it goes first: the window's procedure is GLFW's again before any service that its
    // handlers reach is destroyed, and no WM_GETOBJECT finds an accessible object on its way out.
    WindowMessages messages;
};

DesktopReport::DesktopReport(GLFWwindow* window, std::function<void()> press_close, TaskbarCallsMaker taskbar)
    : services_(std::make_unique<Services>(glfwGetWin32Window(window), std::move(press_close),
                                           std::move(taskbar))) {}

DesktopReport::~DesktopReport() = default;

void DesktopReport::show(const WindowReport& shown) {
    // Every frame: a status line held back by the reader's rate limit is announced once its time has come.
    services_->accessible.report(shown, real_clock().now());
    if (shown == services_->last) {
        return;
    }
    services_->last = shown;
    services_->follow();
}

} // namespace zento::backend
