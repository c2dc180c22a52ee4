#include "window/window_position.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace zento {

namespace {
// The work area assumed when the desktop cannot be asked.
constexpr std::int32_t FALLBACK_WORK_AREA_WIDTH = 1920;
constexpr std::int32_t FALLBACK_WORK_AREA_HEIGHT = 1080;
// How far, in logical units, a coordinate may stray from the primary work area divided by the scale and
// still count as that area: the system rounds the division its own way.
constexpr std::int64_t LOGICAL_MATCH_TOLERANCE = 1;

float centred(std::int32_t low, std::int32_t high, float window_extent) {
    const auto sum = static_cast<float>(static_cast<std::int64_t>(low) + high);
    return std::round(sum * 0.5f - window_extent * 0.5f);
}

bool holds_centre(const WorkArea& monitor, const WorkArea& area) {
    const std::int64_t x2 = static_cast<std::int64_t>(area.left) + area.right;
    const std::int64_t y2 = static_cast<std::int64_t>(area.top) + area.bottom;
    return 2LL * monitor.left <= x2 && x2 < 2LL * monitor.right && 2LL * monitor.top <= y2 &&
           y2 < 2LL * monitor.bottom;
}

std::int32_t scaled_coordinate(std::int32_t value, float scale) {
    return static_cast<std::int32_t>(std::lround(static_cast<double>(value) * scale));
}

bool matches_divided(std::int32_t logical, std::int32_t physical, float scale) {
    const auto divided = std::llround(static_cast<double>(physical) / scale);
    return std::llabs(divided - logical) <= LOGICAL_MATCH_TOLERANCE;
}

bool is_logical(const WorkArea& area, const WorkArea& primary, float scale) {
    return scale != 1.0f && matches_divided(area.left, primary.left, scale) &&
           matches_divided(area.top, primary.top, scale) &&
           matches_divided(area.right, primary.right, scale) &&
           matches_divided(area.bottom, primary.bottom, scale);
}
} // namespace

WindowPosition centred_window_position(const WorkArea& area, const ScreenStyle& style) {
    return {centred(area.left, area.right, style.window_width),
            centred(area.top, area.bottom, style.window_height)};
}

WorkArea desktop_work_area(const std::optional<WorkArea>& found) {
    return found.value_or(WorkArea{0, 0, FALLBACK_WORK_AREA_WIDTH, FALLBACK_WORK_AREA_HEIGHT});
}

Placement place_on_monitors(const WorkArea& queried, std::span<const MonitorArea> monitors) {
    if (monitors.empty()) {
        return Placement{queried, 1.0f};
    }
    const auto holder = std::ranges::find_if(
        monitors, [&](const MonitorArea& monitor) { return holds_centre(monitor.work_area, queried); });
    const float scale = (holder != monitors.end() ? *holder : monitors.front()).scale;
    if (!is_logical(queried, monitors.front().work_area, scale)) {
        return Placement{queried, scale};
    }
    return Placement{WorkArea{scaled_coordinate(queried.left, scale), scaled_coordinate(queried.top, scale),
                              scaled_coordinate(queried.right, scale),
                              scaled_coordinate(queried.bottom, scale)},
                     scale};
}

} // namespace zento
