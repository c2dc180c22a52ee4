// Win32 side: moving the window through the system's own move loop (a press on the caption, as it were).
#include "platform/window.h"

#include <GLFW/glfw3.h>
#include <windows.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>

namespace zento::platform {

// WM_NCLBUTTONDOWN with HTCAPTION runs the move loop until the button is released; that release goes to the
// loop, so GLFW gets one of its own afterwards.
bool start_system_move(GLFWwindow* window) {
    const HWND handle = glfwGetWin32Window(window);
    if (handle == nullptr) {
        return false;
    }
    ReleaseCapture();
    SendMessageW(handle, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(handle, &cursor);
    PostMessageW(handle, WM_LBUTTONUP, 0, MAKELPARAM(cursor.x, cursor.y));
    return true;
}

// Not loaded ahead here: the driver loads with the window's first pixel format, and what loading it early
// would gain is for a real Windows driver to show (Wine's OpenGL is not one).
struct OpenGlPreload::Loading {};

OpenGlPreload::OpenGlPreload() = default;
OpenGlPreload::~OpenGlPreload() = default;

} // namespace zento::platform
