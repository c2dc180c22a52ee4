// POSIX side: moving the window through the X11 window manager (_NET_WM_MOVERESIZE).
#include "window/backend/system_move.h"

#include "window/backend/posix/x11.h"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <iterator>

namespace zento::backend {

namespace {

constexpr long NET_WM_MOVERESIZE_MOVE = 8;
constexpr long SOURCE_APPLICATION = 1;

// A running EWMH window manager that lists _NET_WM_MOVERESIZE among what it supports.
bool window_manager_moves(Display* display, Window root) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom moveresize = XInternAtom(display, "_NET_WM_MOVERESIZE", True);
    if (check == None || supported == None || moveresize == None) {
        return false;
    }
    unsigned long count = 0;
    if (!read_property(display, root, check, XA_WINDOW, count) || count == 0) {
        return false;
    }
    const auto atoms = read_property(display, root, supported, XA_ATOM, count);
    const auto* values = reinterpret_cast<const long*>(atoms.get());
    for (unsigned long i = 0; i < count; ++i) {
        if (static_cast<Atom>(values[i]) == moveresize) {
            return true;
        }
    }
    return false;
}

} // namespace

bool start_system_move(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    const Window handle = glfwGetX11Window(window);
    if (display == nullptr || handle == None) {
        return false;
    }
    const Window root = DefaultRootWindow(display);
    if (!window_manager_moves(display, root)) {
        return false;
    }
    Window root_return = None;
    Window child = None;
    int root_x = 0;
    int root_y = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, handle, &root_return, &child, &root_x, &root_y, &x, &y, &mask);

    // The pointer is held by the press's implicit grab; the window manager can only take it once free.
    XUngrabPointer(display, CurrentTime);
    XEvent move{};
    move.xclient.type = ClientMessage;
    move.xclient.window = handle;
    move.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    move.xclient.format = 32;
    const long move_data[] = {root_x, root_y, NET_WM_MOVERESIZE_MOVE, Button1, SOURCE_APPLICATION};
    std::copy(std::begin(move_data), std::end(move_data), move.xclient.data.l);
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &move);

    // The release of this press goes to the window manager, so GLFW would keep the button down: tell it now.
    XEvent release{};
    // type, serial, send_event, display, window, root, subwindow, time, x, y, x_root, y_root, state, button,
    // same_screen
    release.xbutton =
        XButtonEvent{ButtonRelease, 0,      True,        display, handle, root, None, CurrentTime, x, y,
                     root_x,        root_y, Button1Mask, Button1, True};
    XSendEvent(display, handle, False, ButtonReleaseMask, &release);
    XFlush(display);
    return true;
}

} // namespace zento::backend
