#pragma once
// The desktop work area: the part of the screen that the taskbar and the panels leave to windows.

#include <cstdint>

namespace zento::platform {

struct WorkArea {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};
// Overwrites area with the desktop work area; leaves it unchanged and returns false when that fails.
bool query_work_area(WorkArea& area);

} // namespace zento::platform
