#pragma once
// The status and failure screens, drawn with Dear ImGui into one borderless root window.

#include "window/screen_style.h"

#include <optional>
#include <string>

namespace zento {

// What the pointer did on the screen in one frame.
struct ScreenActions {
    bool drag = false;  // a press on a drag area: the window follows the pointer from here
    bool close = false; // the close cross or the failure screen's button was activated
};

// Paints into the current Dear ImGui frame: the failure screen when error_text is given, else the status
// screen with its progress bar; on both the close cross and the drag strip.
ScreenActions draw_screen(const ScreenStyle& style, const std::string& status_text, float percent,
                          const std::optional<std::string>& error_text);

} // namespace zento
