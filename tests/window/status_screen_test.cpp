// Index of this file:
//   - the screen fixture
//   - layout, colours and wrapping
//   - long reasons and the clipboard
//   - display scales
//   - pointer presses and hover
//   - keyboard

#include "window/imgui_harness.h"
#include "window/screen_style.h"
#include "window/screen_text.h"
#include "window/updater_app.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <string>
#include <vector>

namespace zento {
namespace {

// --- the screen fixture ---

using test::drawn_text;
using test::painted_bounds;
using test::Pointer;
using test::without_blanks;

const ScreenStyle STYLE;

UpdaterApp app_with(std::string status, float percent, std::optional<std::string> error = std::nullopt) {
    UpdaterApp app([](const StatusSender&) { return std::expected<void, std::string>{}; });
    app.status_text = std::move(status);
    app.percent = percent;
    app.error_text = std::move(error);
    return app;
}

class StatusScreen : public ::testing::Test {
protected:
    const ImDrawData& draw(const UpdaterApp& app, Pointer pointer = {}) {
        return imgui.frame(app, window, pointer);
    }

    test::HeadlessImGui imgui;
    test::RecordingWindow window;
};

// --- layout, colours and wrapping ---

TEST_F(StatusScreen, CardFillsTheWindowWithRoundedCorners) {
    const ImDrawData& data = draw(app_with("x", 0.0f));
    const auto card = painted_bounds(data, STYLE.card_colour);
    ASSERT_TRUE(card);
    EXPECT_FLOAT_EQ(card->Min.x, 0.0f);
    EXPECT_FLOAT_EQ(card->Min.y, 0.0f);
    EXPECT_FLOAT_EQ(card->Max.x, STYLE.window_width);
    EXPECT_FLOAT_EQ(card->Max.y, STYLE.window_height);
    // Corner region: every outline point lies on or inside the arc of radius 14 around (14, 14).
    const ImRect corner(0, 0, STYLE.card_rounding, STYLE.card_rounding);
    const auto corner_points = painted_bounds(data, STYLE.card_colour, corner);
    ASSERT_TRUE(corner_points);
    for (int l = 0; l < data.CmdListsCount; ++l) {
        for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) {
            if (v.col == IM_COL32(13, 13, 13, 255) && corner.Contains(v.pos)) {
                EXPECT_LE(std::hypot(STYLE.card_rounding - v.pos.x, STYLE.card_rounding - v.pos.y),
                          STYLE.card_rounding + 0.01f);
            }
        }
    }
    EXPECT_FALSE(painted_bounds(data, STYLE.card_colour, ImRect(0, 0, 2, 2)));
}

TEST_F(StatusScreen, ShowsTitleStatusAndPercentInTheirColours) {
    const ImDrawData& data = draw(app_with("Đang tải bản cập nhật... 40%", 40.0f));
    EXPECT_EQ(drawn_text(data, STYLE.title_colour), "ZentoUpdater");
    EXPECT_EQ(drawn_text(data, STYLE.status_colour), without_blanks("Đang tải bản cập nhật... 40%"));
    EXPECT_EQ(drawn_text(data, STYLE.percent_colour), "40%");
    EXPECT_EQ(drawn_text(data, STYLE.failure_title_colour), "");
    // The cross, in its normal colour while the pointer is away.
    EXPECT_TRUE(painted_bounds(data, STYLE.cross_colour));
    EXPECT_FALSE(painted_bounds(data, STYLE.cross_hot_colour));
}

TEST_F(StatusScreen, ItemsStackWithTheirGapsCentredHorizontally) {
    const ImDrawData& data = draw(app_with("x", 0.0f));
    const auto track = painted_bounds(data, STYLE.track_colour);
    ASSERT_TRUE(track);
    EXPECT_FLOAT_EQ(track->GetWidth(), STYLE.bar_width);
    EXPECT_FLOAT_EQ(track->GetHeight(), STYLE.bar_height);
    EXPECT_FLOAT_EQ(track->Min.x, (STYLE.window_width - STYLE.bar_width) / 2);
    // 54 + title row 18 + 3 + 16 + status row 13 + 3 + 14.
    EXPECT_FLOAT_EQ(track->Min.y, 121.0f);
}

TEST_F(StatusScreen, BarFillStartsAboveHalfAPoint) {
    struct Case {
        float percent;
        std::optional<float> fill;
    };
    for (const Case c :
         {Case{0.0f, std::nullopt}, Case{0.2f, std::nullopt}, Case{0.25f, 0.6f}, Case{40.0f, 96.0f},
          Case{100.0f, 240.0f}, Case{250.0f, 240.0f}, Case{std::nanf(""), std::nullopt}}) {
        const ImDrawData& data = draw(app_with("x", c.percent));
        const auto track = painted_bounds(data, STYLE.track_colour);
        ASSERT_TRUE(track);
        ImRect bar = *track;
        bar.Expand(0.01f);
        const auto fill = painted_bounds(data, STYLE.title_colour, bar);
        ASSERT_EQ(fill.has_value(), c.fill.has_value()) << c.percent;
        if (fill) {
            EXPECT_NEAR(fill->GetWidth(), *c.fill, 1e-4) << c.percent;
            EXPECT_FLOAT_EQ(fill->Min.x, track->Min.x) << c.percent;
            EXPECT_FLOAT_EQ(fill->GetHeight(), STYLE.bar_height) << c.percent;
        }
    }
}

TEST_F(StatusScreen, PercentLabelRoundsTiesToEven) {
    struct Case {
        float percent;
        const char* label;
    };
    for (const Case c : {Case{12.5f, "12%"}, Case{13.5f, "14%"}, Case{0.0f, "0%"}, Case{99.6f, "100%"},
                         Case{100.0f, "100%"}, Case{33.49f, "33%"}}) {
        EXPECT_EQ(percent_label(c.percent), c.label);
        EXPECT_EQ(drawn_text(draw(app_with("x", c.percent)), STYLE.percent_colour), c.label) << c.percent;
    }
    EXPECT_EQ(percent_label(std::nanf("")), "NaN%");
}

TEST_F(StatusScreen, FailureScreenShowsTitleReasonAndButton) {
    const ImDrawData& data = draw(app_with("Đang tải...", 40.0f, "Tải ZIP thất bại: HTTP 404"));
    EXPECT_EQ(drawn_text(data, STYLE.failure_title_colour), without_blanks("Cập nhật thất bại"));
    EXPECT_EQ(drawn_text(data, STYLE.status_colour), without_blanks("Tải ZIP thất bại: HTTP 404"));
    EXPECT_EQ(drawn_text(data, STYLE.button_text_colour), "Đóng");
    EXPECT_EQ(drawn_text(data, STYLE.title_colour), "");
    EXPECT_EQ(drawn_text(data, STYLE.percent_colour), "");
    EXPECT_FALSE(painted_bounds(data, STYLE.track_colour));
    const auto button = painted_bounds(data, STYLE.button_colour);
    ASSERT_TRUE(button);
    EXPECT_FLOAT_EQ(button->GetWidth(), STYLE.button_width);
    EXPECT_FLOAT_EQ(button->GetHeight(), STYLE.button_height);
    EXPECT_FLOAT_EQ(button->GetCenter().x, STYLE.window_width / 2);
    // 24 + 44 + title row 18 + 3 + 12 + reason row 13 + 3 + 18.
    EXPECT_FLOAT_EQ(button->Min.y, 135.0f);
    EXPECT_TRUE(painted_bounds(data, STYLE.cross_colour));
}

TEST_F(StatusScreen, ButtonTextIsCentredInTheButton) {
    ImGui::GetStyle().AntiAliasedLines = false; // strokes of plain vertices, on their rectangles
    const ImDrawData& data = draw(app_with("", 0.0f, "x"));
    const auto button = painted_bounds(data, STYLE.button_colour);
    ASSERT_TRUE(button);
    constexpr std::string_view CLOSE = "Đóng";
    ImFont* font = font_for_size(STYLE.button_text_size);
    const ImVec2 size =
        font->CalcTextSizeA(STYLE.button_text_size, FLT_MAX, 0.0f, CLOSE.data(), CLOSE.data() + CLOSE.size());
    const float expected_left = std::floor(button->GetCenter().x - size.x / 2);
    float left = FLT_MAX;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) {
            if (v.col == IM_COL32_WHITE) {
                left = std::min(left, v.pos.x);
            }
        }
    }
    // The first glyph starts at the pen plus its own left bearing.
    EXPECT_NEAR(left, expected_left, 2.0f);
}

TEST_F(StatusScreen, EmptyFailureTextStillShowsTheFailureScreen) {
    const ImDrawData& data = draw(app_with("Đang tải...", 40.0f, ""));
    EXPECT_EQ(drawn_text(data, STYLE.failure_title_colour), without_blanks("Cập nhật thất bại"));
    EXPECT_EQ(drawn_text(data, STYLE.status_colour), "");
    EXPECT_TRUE(painted_bounds(data, STYLE.button_colour));
}

TEST_F(StatusScreen, LongTextsWrapAtTheirAreaWidth) {
    const std::string long_text =
        "Không kết nối được máy chủ: Failed to connect to update.zento.vn port 443 after 30001 ms: "
        "Couldn't connect to server, and then some more words to wrap";
    struct Case {
        std::optional<std::string> error;
        float left;
        float right;
    };
    for (const Case& c : {Case{std::nullopt, 0.0f, STYLE.window_width},
                          Case{long_text, STYLE.failure_margin, STYLE.window_width - STYLE.failure_margin}}) {
        const ImDrawData& data = draw(app_with(long_text, 10.0f, c.error));
        EXPECT_EQ(drawn_text(data, STYLE.status_colour), without_blanks(long_text));
        EXPECT_GE(test::drawn_line_count(data, STYLE.status_colour), 2);
        const auto bounds = painted_bounds(data, STYLE.status_colour);
        EXPECT_FALSE(bounds); // glyphs only: no plain fill in that colour
        for (int l = 0; l < data.CmdListsCount; ++l) {
            for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) {
                if (v.col == IM_COL32(220, 220, 228, 255)) {
                    EXPECT_GE(v.pos.x, c.left - 1.0f);
                    EXPECT_LE(v.pos.x, c.right + 1.0f);
                }
            }
        }
    }
}

TEST_F(StatusScreen, LineBreaksInTheTextStartNewLines) {
    const ImDrawData& data = draw(app_with("", 0.0f, "một\nhai\nba"));
    EXPECT_EQ(drawn_text(data, STYLE.status_colour), "mộthaiba");
    EXPECT_EQ(test::drawn_line_count(data, STYLE.status_colour), 3);
}

// --- long reasons and the clipboard ---

// A reason of about 5,000 characters: words of every length, as a long path or URL gives.
std::string long_reason() {
    std::string reason = "Không tải được https://127.0.0.1/";
    for (int i = 0; reason.size() < 5000; ++i) {
        reason += "thư-mục-" + std::to_string(i) + (i % 7 == 0 ? " " : "/");
    }
    return reason;
}

// The failure screen at display scales 1, 1.5 and 2: the button keeps its place inside the margin, the
// reason gives way.
TEST(FailureScreenLayout, LongReasonIsCutAboveTheButtonWithAnEllipsis) {
    const std::string reason = long_reason();
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        const ScreenStyle style = STYLE.scaled(scale);
        test::HeadlessImGui imgui(style);
        test::RecordingWindow window;
        UpdaterApp updater = app_with("", 0.0f, reason);
        updater.style = style;
        const ImDrawData& data = imgui.frame(updater, window);
        const auto button = painted_bounds(data, style.button_colour);
        ASSERT_TRUE(button) << scale;
        EXPECT_FLOAT_EQ(button->GetWidth(), 120.0f * scale);
        EXPECT_FLOAT_EQ(button->GetHeight(), 32.0f * scale);
        EXPECT_LE(button->Max.y, 198.0f * scale + 0.01f) << "inside the 24-point margin";
        EXPECT_GE(button->Min.y, 0.0f);
        EXPECT_EQ(drawn_text(data, style.button_text_colour), "Đóng") << scale;
        const std::string drawn = drawn_text(data, style.status_colour);
        ASSERT_TRUE(drawn.ends_with("…")) << scale << ": " << drawn;
        const std::string kept = drawn.substr(0, drawn.size() - std::string_view("…").size());
        EXPECT_TRUE(without_blanks(reason).starts_with(kept)) << scale;
        EXPECT_GT(kept.size(), 60u) << "the lines above the cut stay full";
        // The reason's glyphs stay above the button, inside the column's width.
        for (int l = 0; l < data.CmdListsCount; ++l) {
            for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) {
                if (v.col == IM_COL32(220, 220, 228, 255)) {
                    EXPECT_LT(v.pos.y, button->Min.y);
                    EXPECT_GE(v.pos.x, 24.0f * scale - 1.0f);
                    EXPECT_LE(v.pos.x, 375.0f * scale + 1.0f);
                }
            }
        }
    }
}

TEST_F(StatusScreen, ReasonThatFitsIsDrawnWhole) {
    // Three lines fit between the title and the button: 24 + 44 + 18 + 3 + 12 + 3 × 13 + 3 + 18 + 32 = 193.
    const std::string three_lines = "một dòng\nhai dòng\nba dòng";
    const ImDrawData& data = draw(app_with("", 0.0f, three_lines));
    EXPECT_EQ(drawn_text(data, STYLE.status_colour), without_blanks(three_lines));
    const auto button = painted_bounds(data, STYLE.button_colour);
    ASSERT_TRUE(button);
    EXPECT_FLOAT_EQ(button->Min.y, 161.0f);
    const ImDrawData& four = draw(app_with("", 0.0f, three_lines + "\nbốn dòng"));
    EXPECT_EQ(drawn_text(four, STYLE.status_colour), without_blanks("một dòng\nhai dòng\nba dòng…"));
    EXPECT_FLOAT_EQ(painted_bounds(four, STYLE.button_colour)->Min.y, 161.0f);
}

// Ctrl+C on the failure screen hands the whole failure text to the clipboard, through Dear ImGui's clipboard
// hooks (the window's are GLFW's).
TEST(FailureScreenClipboard, CtrlCCopiesTheWholeText) {
    static std::string clipboard;
    const std::string reason = long_reason();
    struct Case {
        bool failure;
        bool ctrl;
        bool copied;
    };
    for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        test::HeadlessImGui imgui;
        ImGuiIO& io = ImGui::GetIO();
        io.SetClipboardTextFn = [](void*, const char* text) { clipboard = text; };
        constexpr int KEY_C = 3;
        io.KeyMap[ImGuiKey_C] = KEY_C;
        clipboard = "before";
        test::RecordingWindow window;
        const UpdaterApp updater = c.failure ? app_with("", 0.0f, reason) : app_with(reason, 10.0f);
        imgui.frame(updater, window);
        io.KeyCtrl = c.ctrl;
        io.KeysDown[KEY_C] = true;
        imgui.frame(updater, window);
        imgui.frame(updater, window); // held: copied once
        io.KeysDown[KEY_C] = false;
        imgui.frame(updater, window);
        EXPECT_EQ(clipboard, c.copied ? reason : "before") << c.failure << c.ctrl;
    }
}

// --- display scales ---

// At display scale s every size is s times its size in points; the texts at whole pixels.
TEST(ScaledStyle, EverySizeScalesTextSizesRoundToWholePixels) {
    const ScreenStyle scaled = STYLE.scaled(1.25f);
    EXPECT_FLOAT_EQ(scaled.window_width, 498.75f);
    EXPECT_FLOAT_EQ(scaled.window_height, 277.5f);
    EXPECT_FLOAT_EQ(scaled.window_min_width, 450.0f);
    EXPECT_FLOAT_EQ(scaled.card_rounding, 17.5f);
    EXPECT_FLOAT_EQ(scaled.item_spacing, 3.75f);
    EXPECT_FLOAT_EQ(scaled.bar_width, 300.0f);
    EXPECT_FLOAT_EQ(scaled.cross_stroke, 2.75f);
    EXPECT_FLOAT_EQ(scaled.drag_strip_height, 55.0f);
    EXPECT_FLOAT_EQ(scaled.close_area_size, 65.0f);
    EXPECT_EQ(scaled.text_sizes(),
              (std::array<float, 4>{23.0f, 16.0f, 15.0f, 18.0f})); // 22.5, 16.25, 15, 17.5
    EXPECT_EQ(scaled.title_colour.g, STYLE.title_colour.g);
    EXPECT_EQ(STYLE.scaled(1.0f).text_sizes(), STYLE.text_sizes());
}

// Dear ImGui's defaults are nearly opaque; the screens' window and panels show nothing of their own.
TEST(ToolkitStyle, WindowAndPanelBackgroundsAreTransparent) {
    ImGuiStyle style;
    ASSERT_GT(style.Colors[ImGuiCol_WindowBg].w, 0.0f);
    const ImVec4 text = style.Colors[ImGuiCol_Text];
    clear_toolkit_backgrounds(style);
    for (const ImGuiCol colour : {ImGuiCol_WindowBg, ImGuiCol_ChildBg}) {
        const ImVec4 background = style.Colors[colour];
        EXPECT_EQ((std::array{background.x, background.y, background.z, background.w}),
                  (std::array{0.0f, 0.0f, 0.0f, 0.0f}))
            << colour;
    }
    EXPECT_EQ(style.Colors[ImGuiCol_Text].w, text.w);
}

TEST(ScaledStyle, ScreenDrawnAtScaleTwo) {
    const ScreenStyle style = STYLE.scaled(2.0f);
    test::HeadlessImGui imgui(style);
    test::RecordingWindow window;
    UpdaterApp updater = app_with("x", 40.0f);
    updater.style = style;
    const ImDrawData& data = imgui.frame(updater, window);
    const auto card = painted_bounds(data, style.card_colour);
    ASSERT_TRUE(card);
    EXPECT_FLOAT_EQ(card->Max.x, 798.0f);
    EXPECT_FLOAT_EQ(card->Max.y, 444.0f);
    const auto track = painted_bounds(data, style.track_colour);
    ASSERT_TRUE(track);
    EXPECT_FLOAT_EQ(track->GetWidth(), 480.0f);
    EXPECT_FLOAT_EQ(track->GetHeight(), 16.0f);
    EXPECT_FLOAT_EQ(track->Min.y, 242.0f); // twice 121
    EXPECT_EQ(drawn_text(data, style.title_colour), "ZentoUpdater");
    EXPECT_EQ(font_for_size(style.title_text_size)->FontSize, 36.0f) << "rasterised at twice 18 pixels";
    // The cross: from (c + 16, 22) to (c + 36, 42) in points, c = right - 60.
    const auto cross = painted_bounds(data, style.cross_colour);
    ASSERT_TRUE(cross);
    EXPECT_NEAR(cross->GetCenter().x, 798.0f - 2 * 34.0f, 1.0f);
    EXPECT_NEAR(cross->GetCenter().y, 64.0f, 1.0f);
    // A press on the scaled close area closes: (339, 6)-(391, 58) in points.
    for (const bool down : {false, true, false}) {
        imgui.frame(updater, window, {ImVec2(2 * 385, 2 * 52), down});
    }
    EXPECT_EQ(window.closes, 1);
}

// --- pointer presses and hover ---

// Which area takes a press where areas overlap, and what the screen sends.
struct PressCase {
    const char* name;
    bool failure_screen;
    ImVec2 at;
    bool drags;
    bool closes;
};

void PrintTo(const PressCase& c, std::ostream* out) {
    *out << c.name;
}

class ScreenPress : public StatusScreen, public ::testing::WithParamInterface<PressCase> {
protected:
    UpdaterApp app() const {
        return GetParam().failure_screen ? app_with("", 40.0f, "Lỗi") : app_with("Đang tải...", 40.0f);
    }
    // Presses and holds for two frames, then releases.
    void press_and_release(const UpdaterApp& updater, ImVec2 at) {
        draw(updater, {at, true});
        draw(updater, {at, true});
        draw(updater, {at, false});
        draw(updater, {at, false});
    }
};

TEST_P(ScreenPress, HoverFirstThenPress) {
    const UpdaterApp updater = app();
    draw(updater, {GetParam().at, false});
    draw(updater, {GetParam().at, false});
    press_and_release(updater, GetParam().at);
    EXPECT_EQ(window.drags > 0, GetParam().drags);
    EXPECT_EQ(window.closes > 0, GetParam().closes);
}

// The pointer arrives from the card and presses in the same frame: the earlier areas have not yet seen that
// a later one holds the pointer.
TEST_P(ScreenPress, ArriveAndPressInOneFrame) {
    const UpdaterApp updater = app();
    draw(updater, {ImVec2(30, 190), false});
    draw(updater, {ImVec2(30, 190), false});
    press_and_release(updater, GetParam().at);
    EXPECT_EQ(window.drags > 0, GetParam().drags);
    EXPECT_EQ(window.closes > 0, GetParam().closes);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, ScreenPress,
    ::testing::Values(PressCase{"status_close_cross", false, ImVec2(365, 32), false, true},
                      PressCase{"status_cross_corner", false, ImVec2(340, 7), false, true},
                      PressCase{"status_card_below_strip", false, ImVec2(30, 190), true, false},
                      PressCase{"status_progress_bar", false, ImVec2(199, 125), true, false},
                      PressCase{"status_drag_strip", false, ImVec2(100, 20), true, false},
                      PressCase{"status_between_strip_and_cross", false, ImVec2(334, 20), true, false},
                      PressCase{"status_title_text", false, ImVec2(199, 63), false, false},
                      PressCase{"failure_card_below_strip", true, ImVec2(30, 190), false, false},
                      PressCase{"failure_drag_strip", true, ImVec2(100, 20), true, false},
                      PressCase{"failure_close_cross", true, ImVec2(365, 32), false, true},
                      PressCase{"failure_close_button", true, ImVec2(199, 151), false, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(StatusScreen, DragIsSentEveryFrameWhileHeld) {
    const UpdaterApp updater = app_with("x", 10.0f);
    draw(updater, {ImVec2(30, 190), false});
    for (int i = 0; i < 5; ++i) {
        draw(updater, {ImVec2(30.0f + static_cast<float>(i) * 20, 190), true});
    }
    EXPECT_EQ(window.drags, 5);
    draw(updater, {ImVec2(130, 190), false});
    EXPECT_EQ(window.drags, 5);
}

TEST_F(StatusScreen, PressThatLeavesTheCrossDoesNotClose) {
    const UpdaterApp updater = app_with("x", 10.0f);
    draw(updater, {ImVec2(365, 32), false});
    draw(updater, {ImVec2(365, 32), true});
    draw(updater, {ImVec2(200, 190), true});
    draw(updater, {ImVec2(200, 190), false});
    EXPECT_EQ(window.closes, 0);
    EXPECT_EQ(window.drags, 0);
}

TEST_F(StatusScreen, HoverColoursAndHandCursor) {
    const UpdaterApp failed = app_with("", 0.0f, "x");
    draw(failed, {ImVec2(199, 151), false});
    const ImDrawData& on_button = draw(failed, {ImVec2(199, 151), false});
    EXPECT_TRUE(painted_bounds(on_button, STYLE.button_hovered_colour));
    EXPECT_FALSE(painted_bounds(on_button, STYLE.button_colour));
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);

    const ImDrawData& on_cross = draw(failed, {ImVec2(365, 32), false});
    EXPECT_TRUE(painted_bounds(on_cross, STYLE.button_colour));
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow);
    int hot = 0;
    for (int l = 0; l < on_cross.CmdListsCount; ++l) {
        for (const ImDrawVert& v : on_cross.CmdLists[l]->VtxBuffer) {
            hot += v.col == IM_COL32(255, 85, 85, 255) ? 1 : 0;
        }
    }
    EXPECT_GT(hot, 0);
}

TEST_F(StatusScreen, FollowsTheWindowSize) {
    ImGui::GetIO().DisplaySize = ImVec2(STYLE.window_min_width, STYLE.window_min_height);
    const UpdaterApp updater = app_with("x", 10.0f);
    const ImDrawData& data = draw(updater);
    const auto card = painted_bounds(data, STYLE.card_colour);
    ASSERT_TRUE(card);
    EXPECT_FLOAT_EQ(card->Max.x, STYLE.window_min_width);
    // The close button keeps 8 points to the right edge: (300, 6)-(352, 58).
    for (const bool down : {false, true, false}) {
        draw(updater, {ImVec2(351, 57), down});
    }
    EXPECT_EQ(window.closes, 1);
}

// --- keyboard ---

// Keys as the GLFW backend maps them; the values only need to differ.
enum Key { ENTER = 1, KEYPAD_ENTER, SPACE, ESCAPE, DOWN, TAB, LETTER_A, CTRL };

struct KeyCase {
    const char* name;
    bool failure;
    std::vector<Key> keys; // pressed one after the other, each held for two frames
    int closes;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

class ScreenKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ScreenKeys, OnlyTheFailureScreensButtonTakesKeys) {
    const KeyCase& c = GetParam();
    test::HeadlessImGui imgui;
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = ENTER;
    io.KeyMap[ImGuiKey_KeyPadEnter] = KEYPAD_ENTER;
    io.KeyMap[ImGuiKey_Space] = SPACE;
    io.KeyMap[ImGuiKey_Escape] = ESCAPE;
    io.KeyMap[ImGuiKey_DownArrow] = DOWN;
    io.KeyMap[ImGuiKey_Tab] = TAB;
    test::RecordingWindow window;
    const UpdaterApp updater = c.failure ? app_with("", 0.0f, "x") : app_with("x", 10.0f);
    imgui.frame(updater, window);
    for (const Key key : c.keys) {
        for (const bool down : {true, true, false, false}) {
            if (key == CTRL) {
                io.KeyCtrl = down;
            } else {
                io.KeysDown[key] = down;
            }
            imgui.frame(updater, window);
        }
    }
    EXPECT_EQ(window.closes, c.closes);
    EXPECT_EQ(window.drags, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ScreenKeys,
    ::testing::Values(KeyCase{"enter_closes_the_failure_screen", true, {ENTER}, 1},
                      KeyCase{"keypad_enter_closes_the_failure_screen", true, {KEYPAD_ENTER}, 1},
                      KeyCase{"space_closes_the_failure_screen", true, {SPACE}, 1},
                      KeyCase{"escape_closes_the_failure_screen", true, {ESCAPE}, 1},
                      KeyCase{"other_keys_leave_the_failure_screen", true, {DOWN, TAB, LETTER_A, DOWN}, 0},
                      KeyCase{"no_key_closes_the_status_screen",
                              false,
                              {ENTER, KEYPAD_ENTER, SPACE, ESCAPE, DOWN, SPACE, TAB, ENTER, LETTER_A},
                              0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// With Ctrl held the keys are shortcuts: Ctrl+Enter does not press the button.
TEST(FailureScreenKeys, CtrlWithEnterLeavesTheScreen) {
    test::HeadlessImGui imgui;
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = ENTER;
    test::RecordingWindow window;
    const UpdaterApp updater = app_with("", 0.0f, "x");
    io.KeyCtrl = true;
    for (const bool down : {true, true, false, false}) {
        io.KeysDown[ENTER] = down;
        imgui.frame(updater, window);
    }
    EXPECT_EQ(window.closes, 0);
}

// The button that holds the focus is ringed, clear of the button, on the failure screen only.
TEST_F(StatusScreen, FocusRingAroundTheFailureScreensButton) {
    ImGui::GetStyle().AntiAliasedLines = false; // strokes of plain vertices, on their rectangles
    const ImDrawData& data = draw(app_with("", 0.0f, "x"));
    const auto button = painted_bounds(data, STYLE.button_colour);
    const auto ring = painted_bounds(data, STYLE.focus_ring_colour);
    ASSERT_TRUE(button);
    ASSERT_TRUE(ring);
    const float outside = STYLE.focus_ring_gap + STYLE.focus_ring_width;
    EXPECT_NEAR(ring->Min.x, button->Min.x - outside, 1.0f);
    EXPECT_NEAR(ring->Max.x, button->Max.x + outside, 1.0f);
    EXPECT_NEAR(ring->Min.y, button->Min.y - outside, 1.0f);
    EXPECT_NEAR(ring->Max.y, button->Max.y + outside, 1.0f);
    EXPECT_FALSE(painted_bounds(draw(app_with("x", 10.0f)), STYLE.focus_ring_colour));
}

} // namespace
} // namespace zento
