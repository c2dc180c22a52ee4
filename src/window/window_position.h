#pragma once
// Where the window's top-left corner goes: centred in the desktop work area, at the display scale of the
// monitor that holds the work area's centre.

#include "window/screen_style.h"

#include <cstdint>
#include <optional>
#include <span>

namespace zento {

// A rectangle of the desktop in pixels (or logical units, see place_on_monitors), right and bottom exclusive.
struct WorkArea {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct WindowPosition {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const WindowPosition&) const = default;
};

// For a window of the style's size (a scaled style gives its size in pixels); single-precision arithmetic,
// halves rounded away from zero.
WindowPosition centred_window_position(const WorkArea& area, const ScreenStyle& style);

// The desktop's work area as found, or 1920 x 1080 at the origin when it could not be asked.
WorkArea desktop_work_area(const std::optional<WorkArea>& found);

// A monitor as the window toolkit reports it: its work area in pixels and its content scale.
struct MonitorArea {
    WorkArea work_area;
    float scale = 1.0f;
};

// The work area in pixels and the display scale to place the window at.
struct Placement {
    WorkArea work_area;
    float scale = 1.0f;
};

// The scale is that of the monitor holding the work area's centre (the primary one, monitors[0], when none
// does; 1 without monitors). The work area should be in pixels; when it equals the primary monitor's work
// area divided by the scale instead, it came in logical units and is scaled up first.
Placement place_on_monitors(const WorkArea& queried, std::span<const MonitorArea> monitors);

} // namespace zento
