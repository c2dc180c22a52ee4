#pragma once
// The system's OpenGL driver loaded ahead of the window's context.

#include <memory>

namespace zento::backend {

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

} // namespace zento::backend
