// POSIX side: the desktop work area, from the window manager's _NET_WORKAREA on the X display.
#include "platform/work_area.h"

#include "platform/posix/x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zento::platform {

// Without a window manager that publishes _NET_WORKAREA there is no work area: the caller keeps its
// prepared rectangle, as it does when the Windows query fails.
bool query_work_area(WorkArea& area) {
    const DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        return false;
    }
    const Atom workarea = XInternAtom(display.get(), "_NET_WORKAREA", True);
    if (workarea == None) {
        return false;
    }
    unsigned long count = 0;
    const XData data =
        read_property(display.get(), DefaultRootWindow(display.get()), workarea, XA_CARDINAL, count);
    if (count < 4) {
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
