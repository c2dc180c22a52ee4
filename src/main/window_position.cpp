#include "main/window_position.h"

#include <cmath>
#include <cstdint>

namespace zento {

namespace {
// The work area assumed when the desktop cannot be asked.
constexpr std::int32_t FALLBACK_WORK_AREA_WIDTH = 1920;
constexpr std::int32_t FALLBACK_WORK_AREA_HEIGHT = 1080;

float centred(std::int32_t low, std::int32_t high, float window_extent) {
    const auto sum = static_cast<float>(static_cast<std::int64_t>(low) + high);
    return std::round(sum * 0.5f - window_extent * 0.5f);
}
} // namespace

WindowPosition centred_window_position(const platform::WorkArea& area, const ScreenStyle& style) {
    return {centred(area.left, area.right, style.window_width),
            centred(area.top, area.bottom, style.window_height)};
}

platform::WorkArea desktop_work_area() {
    // Filled with the fallback first, since the query's result is ignored: if the query leaves
    // area untouched, these values stand.
    platform::WorkArea area{0, 0, FALLBACK_WORK_AREA_WIDTH, FALLBACK_WORK_AREA_HEIGHT};
    static_cast<void>(platform::query_work_area(area));
    return area;
}

} // namespace zento
