// Win32 side: the desktop work area.
#include "platform/work_area.h"

#include <windows.h>

namespace zento::platform {

bool query_work_area(WorkArea& area) {
    RECT rect{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &rect, 0)) {
        return false;
    }
    area = WorkArea{rect.left, rect.top, rect.right, rect.bottom};
    return true;
}

} // namespace zento::platform
