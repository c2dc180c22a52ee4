#pragma once
// Where the window's top-left corner goes: centred in the desktop work area, at the display scale of the
// monitor that holds the work area's centre.

#include "main/screen_style.h"
#include "platform/work_area.h"

#include <span>

namespace zento {

struct WindowPosition {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const WindowPosition&) const = default;
};

// For a window of the style's size (a scaled style gives its size in pixels); single-precision arithmetic,
// halves rounded away from zero.
WindowPosition centred_window_position(const platform::WorkArea& area, const ScreenStyle& style);

// The desktop's work area, or 1920 x 1080 at the origin when it cannot be asked.
platform::WorkArea desktop_work_area();

// A monitor as the window toolkit reports it: its work area in pixels and its content scale.
struct MonitorArea {
    platform::WorkArea work_area;
    float scale = 1.0f;
};

// The work area in pixels and the display scale to place the window at.
struct Placement {
    platform::WorkArea work_area;
    float scale = 1.0f;
};

// The scale is that of the monitor holding the work area's centre (the primary one, monitors[0], when none
// does; 1 without monitors). The work area should be in pixels; when it equals the primary monitor's work
// area divided by the scale instead, it came in logical units and is scaled up first.
Placement place_on_monitors(const platform::WorkArea& queried, std::span<const MonitorArea> monitors);

} // namespace zento
