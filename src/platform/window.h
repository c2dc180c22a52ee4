#pragma once
// Native window services the GLFW shell cannot reach through GLFW itself.

#include <memory>

struct GLFWwindow;

namespace zento::platform {

// Hands a window move that follows the pointer, with the primary button down, to the window manager; the
// held button is released on the application's side, because the manager takes the pointer until the user
// lets go. false when no window manager can take it: the caller then moves the window itself.
bool start_system_move(GLFWwindow* window);

// Loads the system's OpenGL driver from construction on, on a thread and a display connection of its own,
// so that the toolkit finds it loaded when it creates the window's context; the end waits for the thread
// and lets go of the connection. X11 only; on Windows it does nothing.
class OpenGlPreload {
public:
    OpenGlPreload();
    ~OpenGlPreload();
    OpenGlPreload(const OpenGlPreload&) = delete;
    OpenGlPreload& operator=(const OpenGlPreload&) = delete;

private:
    struct Loading;
    std::unique_ptr<Loading> loading_;
};

} // namespace zento::platform
