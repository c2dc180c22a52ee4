// Win32 side: the desktop work area.
#include "window/backend/work_area.h"

#include <windows.h>

namespace zento::backend {

std::optional<WorkArea> query_work_area() {
    RECT rect{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &rect, 0)) {
        return std::nullopt;
    }
    return WorkArea{rect.left, rect.top, rect.right, rect.bottom};
}

} // namespace zento::backend
