#pragma once
// The desktop's services that describe the window to others (on Windows the taskbar button and the
// accessibility interface), fed with what the window shows each frame. Elsewhere they do nothing.

#include "window/backend/taskbar_progress.h"
#include "window/window_report.h"

#include <functional>
#include <memory>

struct GLFWwindow;

namespace zento::backend {

class DesktopReport {
public:
    // The services of this window; it outlives them. press_close is what a click on "Đóng" does.
    DesktopReport(GLFWwindow* window, std::function<void()> press_close, TaskbarCallsMaker taskbar = {});
    ~DesktopReport();
    DesktopReport(const DesktopReport&) = delete;
    DesktopReport& operator=(const DesktopReport&) = delete;

    // Each frame: what the window shows now.
    void show(const WindowReport& shown);

private:
    struct Services;
    std::unique_ptr<Services> services_;
};

} // namespace zento::backend
