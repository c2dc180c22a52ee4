#pragma once
// The real window: GLFW with an OpenGL context, Dear ImGui on top, the updater's frame loop.

#include "window/backend/taskbar_progress.h"
#include "window/updater_app.h"

namespace zento::backend {

// Opens the borderless updater window centred in the work area and runs its event loop until the window
// closes. Returns 0 then; returns 1 after writing "Error: ..." to standard error when the window or its
// OpenGL context cannot be created. taskbar stands in for the taskbar button's interface in a test build.
int run_updater_window(UpdateRun run, TaskbarCallsMaker taskbar = {});

} // namespace zento::backend
