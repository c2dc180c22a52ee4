#pragma once
// Where the window's top-left corner goes: centred in the desktop work area.

#include "main/screen_style.h"
#include "platform/platform.h"

namespace zento {

struct WindowPosition {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const WindowPosition&) const = default;
};

// For a window of the style's size; single-precision arithmetic, halves rounded away from zero.
WindowPosition centred_window_position(const platform::WorkArea& area, const ScreenStyle& style);

// The desktop's work area, or 1920 x 1080 at the origin when it cannot be asked.
platform::WorkArea desktop_work_area();

} // namespace zento
