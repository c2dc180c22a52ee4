// POSIX side: the desktop is told nothing.
#include "window/backend/desktop_report.h"

namespace zento::backend {

struct DesktopReport::Services {};

DesktopReport::DesktopReport(GLFWwindow*, std::function<void()>, TaskbarCallsMaker) {}

DesktopReport::~DesktopReport() = default;

void DesktopReport::show(const WindowReport&) {}

} // namespace zento::backend
