#pragma once
// The messages of GLFW's window before GLFW sees them: its procedure subclassed once, with handlers added
// by the services that answer messages of their own.

#include <functional>
#include <optional>
#include <vector>
#include <windows.h>

namespace zento::backend {

class WindowMessages {
public:
    // The message's answer, or nothing to pass it on to the next handler and then to GLFW.
    using Handler = std::function<std::optional<LRESULT>(UINT message, WPARAM wparam, LPARAM lparam)>;

    explicit WindowMessages(HWND window);
    ~WindowMessages();
    WindowMessages(const WindowMessages&) = delete;
    WindowMessages& operator=(const WindowMessages&) = delete;

    // Handlers see each message in the order they were added. Not from inside a handler.
    void add(Handler handler);
    HWND window() const { return window_; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    HWND window_;
    WNDPROC previous_ = nullptr; // GLFW's procedure, while this one stands in for it
    std::vector<Handler> handlers_;
};

} // namespace zento::backend
