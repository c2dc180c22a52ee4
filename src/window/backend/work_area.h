#pragma once
// The desktop's work area as the window system reports it.

#include "window/window_position.h"

#include <optional>

namespace zento::backend {

// The work area of the desktop (Windows: SPI_GETWORKAREA; X11: the window manager's _NET_WORKAREA); none
// when it cannot be asked.
std::optional<WorkArea> query_work_area();

} // namespace zento::backend
