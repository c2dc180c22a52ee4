// POSIX side: the desktop work area, from the window manager's _NET_WORKAREA on the X display.
#include "platform/platform.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <memory>

namespace zento::platform {

namespace {
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct XFreer {
    void operator()(unsigned char* data) const { XFree(data); }
};
} // namespace

// Without a window manager that publishes _NET_WORKAREA there is no work area: the caller keeps its
// prepared rectangle, as it does when the Windows query fails.
bool query_work_area(WorkArea& area) {
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        return false;
    }
    const Atom workarea = XInternAtom(display.get(), "_NET_WORKAREA", True);
    if (workarea == None) {
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* raw = nullptr;
    const int rc = XGetWindowProperty(display.get(), DefaultRootWindow(display.get()), workarea, 0, 4, False,
                                      XA_CARDINAL, &type, &format, &count, &remaining, &raw);
    std::unique_ptr<unsigned char, XFreer> data(raw);
    if (rc != Success || type != XA_CARDINAL || format != 32 || count < 4 || !data) {
        return false;
    }
    // Format-32 properties arrive as longs: x, y, width, height of the first desktop.
    const auto* values = reinterpret_cast<const long*>(data.get());
    area.left = static_cast<std::int32_t>(values[0]);
    area.top = static_cast<std::int32_t>(values[1]);
    area.right = static_cast<std::int32_t>(values[0] + values[2]);
    area.bottom = static_cast<std::int32_t>(values[1] + values[3]);
    return true;
}

} // namespace zento::platform
