#include "window/screen_style.h"
#include "window/window_position.h"

#include <array>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace zento {
namespace {

const ScreenStyle STYLE;

TEST(WindowPosition, CentredInTheWorkArea) {
    struct Case {
        WorkArea area;
        WindowPosition expected;
    };
    for (const Case& c : {
             Case{{0, 0, 1920, 1080}, {761, 429}},
             Case{{0, 0, 1920, 1040}, {761, 409}}, // taskbar at the bottom
             Case{{0, 0, 1366, 728}, {484, 253}},  // 483.5 rounds up
             Case{{0, 0, 1365, 767}, {483, 273}},  // 272.5 rounds away from zero
             Case{{0, 40, 1920, 1080}, {761, 449}},
             Case{{-1920, 0, 0, 1080}, {-1160, 429}}, // -1159.5 rounds away from zero
             Case{{0, 0, 1, 1}, {-199, -111}},        // -199.0 and -110.5
         }) {
        EXPECT_EQ(centred_window_position(c.area, STYLE), c.expected)
            << c.area.left << "," << c.area.top << "," << c.area.right << "," << c.area.bottom;
    }
}

TEST(WindowPosition, SinglePrecisionArithmetic) {
    // The sum 33554433 becomes 33554432 as a float; halved less 199.5 that is 16777016.5, which a float holds
    // as 16777016 (in double precision the result would be 16777017).
    EXPECT_EQ(centred_window_position({0, 0, 33'554'433, 0}, STYLE).x, 16'777'016.0f);
}

// At display scale s the window is 399 s x 222 s pixels, centred: x = round(sum * 0.5 - 199.5 s).
TEST(WindowPosition, CentredAtTheDisplayScale) {
    struct Case {
        float scale;
        WindowPosition expected;
    };
    for (const Case& c : {Case{1.25f, {711, 401}},   // 960 - 249.375, 540 - 138.75
                          Case{1.5f, {661, 374}},    // 960 - 299.25, 540 - 166.5 rounds away from zero
                          Case{2.0f, {561, 318}}}) { // 960 - 399, 540 - 222
        EXPECT_EQ(centred_window_position({0, 0, 1920, 1080}, STYLE.scaled(c.scale)), c.expected) << c.scale;
    }
}

// A work area in pixels is kept; one that equals the primary monitor's work area divided by the scale came
// in logical units and is scaled up; the scale is that of the monitor holding the work area's centre.
TEST(WindowPosition, PlacementOnTheMonitors) {
    const MonitorArea primary_150{{0, 0, 1920, 1040}, 1.5f};
    const MonitorArea primary_125{{0, 0, 2560, 1400}, 1.25f};
    const MonitorArea primary_100{{0, 0, 1920, 1040}, 1.0f};
    const MonitorArea right_200{{1920, 0, 5760, 2120}, 2.0f};
    struct Case {
        const char* name;
        WorkArea queried;
        std::vector<MonitorArea> monitors;
        Placement expected;
    };
    for (const Case& c : {
             Case{"physical", {0, 0, 1920, 1040}, {primary_150}, {{0, 0, 1920, 1040}, 1.5f}},
             Case{"logical", {0, 0, 1280, 693}, {primary_150}, {{0, 0, 1920, 1040}, 1.5f}}, // 1039.5 -> 693
             Case{"logical, rounded the other way",
                  {0, 0, 1280, 694},
                  {primary_150},
                  {{0, 0, 1920, 1041}, 1.5f}},
             Case{"logical at 125 %", {0, 0, 2048, 1120}, {primary_125}, {{0, 0, 2560, 1400}, 1.25f}},
             Case{"scale 1", {0, 0, 1920, 1040}, {primary_100}, {{0, 0, 1920, 1040}, 1.0f}},
             Case{"scale 1, smaller than the monitor",
                  {0, 0, 1280, 693},
                  {primary_100},
                  {{0, 0, 1280, 693}, 1.0f}},
             Case{"other area in pixels", {0, 40, 1920, 1080}, {primary_150}, {{0, 40, 1920, 1080}, 1.5f}},
             Case{"centre on the second monitor",
                  {1920, 0, 5760, 2120},
                  {primary_100, right_200},
                  {{1920, 0, 5760, 2120}, 2.0f}},
             Case{"centre on no monitor",
                  {-3000, 0, -1000, 1000},
                  {primary_150, right_200},
                  {{-3000, 0, -1000, 1000}, 1.5f}},
             Case{"no monitors", {0, 0, 1920, 1040}, {}, {{0, 0, 1920, 1040}, 1.0f}},
         }) {
        const Placement placement = place_on_monitors(c.queried, c.monitors);
        EXPECT_EQ(placement.scale, c.expected.scale) << c.name;
        const WorkArea& area = placement.work_area;
        const WorkArea& expected = c.expected.work_area;
        EXPECT_EQ((std::array{area.left, area.top, area.right, area.bottom}),
                  (std::array{expected.left, expected.top, expected.right, expected.bottom}))
            << c.name;
    }
}

TEST(WindowPosition, DesktopWorkAreaIsTheFoundOneElseFullHd) {
    struct Case {
        const char* name;
        std::optional<WorkArea> found;
        WorkArea expected;
        WindowPosition position;
    };
    for (const Case& c : {
             Case{"not_found", std::nullopt, {0, 0, 1920, 1080}, {761, 429}},
             Case{"found", WorkArea{10, 20, 1290, 740}, {10, 20, 1290, 740}, {451, 269}},
         }) {
        const WorkArea area = desktop_work_area(c.found);
        EXPECT_EQ((std::array{area.left, area.top, area.right, area.bottom}),
                  (std::array{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << c.name;
        EXPECT_EQ(centred_window_position(area, STYLE), c.position) << c.name;
    }
}

} // namespace
} // namespace zento
