// Win32 side: nothing loaded ahead.
#include "window/backend/opengl_preload.h"

namespace zento::backend {

// The driver loads with the window's first pixel format, and what loading it early would gain is for a real
// Windows driver to show (Wine's OpenGL is not one).
struct OpenGlPreload::Loading {};

OpenGlPreload::OpenGlPreload() = default;
OpenGlPreload::~OpenGlPreload() = default;

} // namespace zento::backend
