#pragma once
// Dear ImGui without a window or GL: a context with the updater's fonts, frames run by hand, and readers
// for what a frame painted.

#include "window/fonts.h"
#include "window/screen_style.h"
#include "window/updater_app.h"

#include <atomic>
#include <imgui.h>
#include <imgui_internal.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zento::test {

// Records the commands the application sends to the window.
class RecordingWindow final : public WindowCommands {
public:
    void request_repaint() override { ++repaints; }
    void close() override { ++closes; }
    void start_drag() override { ++drags; }
    RepaintHandle repaint_handle() override {
        return [count = worker_repaints] { ++*count; };
    }
    void report(const WindowReport& shown) override { reports.push_back(shown); }

    int repaints = 0;
    int closes = 0;
    int drags = 0;
    std::vector<WindowReport> reports;
    std::shared_ptr<std::atomic<int>> worker_repaints = std::make_shared<std::atomic<int>>(0);
};

struct Pointer {
    ImVec2 position{-FLT_MAX, -FLT_MAX};
    bool down = false;
};

class HeadlessImGui {
public:
    // A display of the style's window size and the style's fonts. Plain (not anti-aliased) fills, so that
    // filled shapes lie exactly on their rectangles.
    explicit HeadlessImGui(const ScreenStyle& style = {});
    ~HeadlessImGui();
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

    const FontSetup& fonts() const { return fonts_; }

    // One frame of app.draw with the pointer as given.
    const ImDrawData& frame(const UpdaterApp& app, WindowCommands& window, Pointer pointer = {});

private:
    ImGuiContext* context_;
    FontSetup fonts_;
};

// The bounding box of the vertices painted in exactly this opaque colour inside region.
std::optional<ImRect> painted_bounds(const ImDrawData& data, Rgb colour,
                                     ImRect region = ImRect(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX));

// The characters drawn in this colour, in drawing order, read back from their glyphs in the atlas (blanks
// have no glyph and do not appear).
std::string drawn_text(const ImDrawData& data, Rgb colour);

// The number of distinct lines that glyphs of this colour are drawn on.
int drawn_line_count(const ImDrawData& data, Rgb colour);

// text without its blanks, to compare with drawn_text.
std::string without_blanks(std::string_view text);

} // namespace zento::test
