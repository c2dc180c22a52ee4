// Posts the shell's "TaskbarButtonCreated" to the window of GLFW's class, as Explorer does once it has made
// a window's taskbar button: Wine's desktop makes none. Exit code 0 when posted, 1 when there is no window.
#include <windows.h>

int main() {
    const HWND window = FindWindowW(L"GLFW30", nullptr);
    const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
    return window != nullptr && message != 0 && PostMessageW(window, message, 0, 0) != FALSE ? 0 : 1;
}
