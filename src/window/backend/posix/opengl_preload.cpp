// POSIX side: the OpenGL driver loaded ahead through GLX.
#include "window/backend/opengl_preload.h"

#include "window/backend/posix/x11.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <memory>
#include <system_error>
#include <thread>

namespace zento::backend {

namespace {

// The library that GLFW opens for GLX.
constexpr const char* GL_LIBRARY = "libGL.so.1";

struct LibraryCloser {
    void operator()(void* library) const { dlclose(library); }
};

} // namespace

// The vendor library (chosen per X screen) and its driver with everything it links load when GLX first
// answers for a display: tens of milliseconds for a software renderer, most of the window's creation. The
// driver stays loaded for the toolkit's own display while any display uses it, so this connection ends
// only after the window's context exists.
struct OpenGlPreload::Loading {
    std::unique_ptr<void, LibraryCloser> library;
    DisplayPtr display;
    std::thread thread;

    void load() {
        library.reset(dlopen(GL_LIBRARY, RTLD_LAZY | RTLD_LOCAL));
        if (!library) {
            return;
        }
        using QueryExtensions = const char* (*)(Display*, int);
        const auto query =
            reinterpret_cast<QueryExtensions>(dlsym(library.get(), "glXQueryExtensionsString"));
        display.reset(XOpenDisplay(nullptr));
        if (query != nullptr && display) {
            query(display.get(), DefaultScreen(display.get()));
        }
    }
};

OpenGlPreload::OpenGlPreload() : loading_(std::make_unique<Loading>()) {
    // Xlib is used from two threads from here on.
    if (XInitThreads() == 0) {
        return;
    }
    try {
        loading_->thread = std::thread([loading = loading_.get()] { loading->load(); });
    } catch (const std::system_error&) {
        // No thread to spare: the toolkit loads the driver itself.
    }
}

OpenGlPreload::~OpenGlPreload() {
    if (loading_->thread.joinable()) {
        loading_->thread.join();
    }
}

} // namespace zento::backend
