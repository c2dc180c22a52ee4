// Win32 side: moving the window through the system's own move loop (a press on the caption, as it were).
#include "window/backend/system_move.h"

#include <GLFW/glfw3.h>
#include <windows.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>

namespace zento::backend {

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

} // namespace zento::backend
