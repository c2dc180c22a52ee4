#include "main/screen_style.h"
#include "main/window_position.h"

#include <gtest/gtest.h>

namespace zento {
namespace {

const ScreenStyle STYLE;

TEST(WindowPosition, CentredInTheWorkArea) {
    struct Case {
        platform::WorkArea area;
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

// This test runs without a display, so the work area cannot be asked.
TEST(WindowPosition, FailedQueryUsesTheFullHdRectangle) {
    const platform::WorkArea area = desktop_work_area();
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.right, 1920);
    EXPECT_EQ(area.bottom, 1080);
    EXPECT_EQ(centred_window_position(area, STYLE), (WindowPosition{761, 429}));
}

} // namespace
} // namespace zento
