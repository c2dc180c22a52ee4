#include "window/frame_record.h"
#include "window/imgui_harness.h"
#include "window/screen_style.h"

#include <gtest/gtest.h>
#include <string>

namespace zento {
namespace {

UpdaterApp app_at(float percent) {
    UpdaterApp app([](const StatusSender&) { return std::expected<void, std::string>{}; });
    app.percent = percent;
    return app;
}

TEST(FrameRecord, TellsARepeatedFrameFromANewOne) {
    test::HeadlessImGui imgui;
    test::RecordingWindow window;
    FrameRecord record;
    const UpdaterApp at_40 = app_at(40.0f);
    EXPECT_TRUE(record.changed(imgui.frame(at_40, window)));
    EXPECT_FALSE(record.changed(imgui.frame(at_40, window)));
    EXPECT_FALSE(record.changed(imgui.frame(at_40, window)));

    // A new percent, then back: each differs from the frame just before.
    EXPECT_TRUE(record.changed(imgui.frame(app_at(41.0f), window)));
    EXPECT_TRUE(record.changed(imgui.frame(at_40, window)));

    // The pointer over the close cross changes only its colour.
    EXPECT_TRUE(record.changed(imgui.frame(at_40, window, {ImVec2(365, 32), false})));
    EXPECT_FALSE(record.changed(imgui.frame(at_40, window, {ImVec2(365, 32), false})));

    const ScreenStyle style;
    ImGui::GetIO().DisplaySize = ImVec2(style.window_min_width, style.window_min_height);
    EXPECT_TRUE(record.changed(imgui.frame(at_40, window)));
}

} // namespace
} // namespace zento
