#pragma once
// The taskbar button's progress through the shell's ITaskbarList3.

#include "window/backend/taskbar_progress.h"

#include <memory>
#include <windows.h>

namespace zento::backend {

// The calls to the window's button; nullptr when the shell has no such interface. Only once the shell's
// "TaskbarButtonCreated" message arrived, on a thread with COM started.
std::unique_ptr<TaskbarCalls> taskbar_list_calls(HWND window);

} // namespace zento::backend
