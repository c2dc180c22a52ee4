#pragma once
// Owning handles for Xlib's objects, and reading a window property, for the POSIX side's X11 calls.

#include <X11/Xlib.h>
#include <memory>

namespace zento::backend {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct XFreer {
    void operator()(unsigned char* data) const { XFree(data); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;
using XData = std::unique_ptr<unsigned char, XFreer>;

// The values of a 32-bit-format window property of the given type (each arrives as a long), or none.
inline XData read_property(Display* display, Window window, Atom property, Atom type, unsigned long& count) {
    Atom actual_type = None;
    int format = 0;
    unsigned long remaining = 0;
    unsigned char* raw = nullptr;
    count = 0;
    const int rc = XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual_type, &format,
                                      &count, &remaining, &raw);
    XData data(raw);
    if (rc != Success || actual_type != type || format != 32 || !data) {
        count = 0;
        return nullptr;
    }
    return data;
}

} // namespace zento::backend
