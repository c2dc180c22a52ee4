// POSIX side: the desktop work area, from the window manager's _NET_WORKAREA on the X display.
#include "window/backend/work_area.h"

#include "window/backend/posix/x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdint>

namespace zento::backend {

// Without a window manager that publishes _NET_WORKAREA there is no work area, as when the Windows query
// fails.
std::optional<WorkArea> query_work_area() {
    const DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        return std::nullopt;
    }
    const Atom workarea = XInternAtom(display.get(), "_NET_WORKAREA", True);
    if (workarea == None) {
        return std::nullopt;
    }
    unsigned long count = 0;
    const XData data =
        read_property(display.get(), DefaultRootWindow(display.get()), workarea, XA_CARDINAL, count);
    if (count < 4) {
        return std::nullopt;
    }
    // Format-32 properties arrive as longs: x, y, width, height of the first desktop.
    const auto* values = reinterpret_cast<const long*>(data.get());
    return WorkArea{static_cast<std::int32_t>(values[0]), static_cast<std::int32_t>(values[1]),
                    static_cast<std::int32_t>(values[0] + values[2]),
                    static_cast<std::int32_t>(values[1] + values[3])};
}

} // namespace zento::backend
