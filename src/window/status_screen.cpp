#include "window/status_screen.h"

#include "catalogue/catalogue.h"
#include "window/fonts.h"
#include "window/screen_style.h"
#include "window/screen_text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <imgui.h>
#include <imgui_internal.h>
#include <string>
#include <string_view>
#include <vector>

namespace zento {

namespace {

constexpr std::string_view OVERLAY_DRAG_ID = "updater_overlay_drag";
constexpr std::string_view DRAG_STRIP_ID = "updater_drag";
constexpr std::string_view CLOSE_AREA_ID = "updater_close";
constexpr std::string_view CLOSE_BUTTON_ID = "updater_failure_close";
// The keys that press the focused button.
constexpr ImGuiKey PRESS_KEYS[] = {ImGuiKey_Enter, ImGuiKey_KeyPadEnter, ImGuiKey_Space, ImGuiKey_Escape};
// Lets a line that fits exactly, up to float rounding of the scaled sizes, count as fitting.
constexpr float LINE_FIT_TOLERANCE = 1e-4f;

ImU32 rgba(Rgb colour) {
    return IM_COL32(colour.r, colour.g, colour.b, 255);
}

ImGuiID id_of(std::string_view name) {
    return ImGui::GetID(name.data(), name.data() + name.size());
}

struct AreaState {
    bool hovered = false;
    bool held = false;
    bool pressed = false;
};

// An invisible interaction area. Of overlapping areas the one added later takes the pointer: an area that
// later ones overlap must let them (Dear ImGui otherwise gives the pointer to the first one submitted).
// Only the whole-card drag area is overlapped; an area that allows overlap cannot take a press in the frame
// the pointer arrives from another area, so the others do not allow it.
// No area takes the keyboard's navigation: the keys that the screens take they read themselves.
AreaState interaction_area(const ImRect& rect, ImGuiID id, bool overlappable) {
    AreaState state;
    if (!ImGui::ItemAdd(rect, id, nullptr, ImGuiItemFlags_NoNav | ImGuiItemFlags_NoNavDefaultFocus)) {
        return state;
    }
    state.pressed =
        ImGui::ButtonBehavior(rect, id, &state.hovered, &state.held,
                              overlappable ? static_cast<ImGuiButtonFlags>(ImGuiButtonFlags_AllowItemOverlap)
                                           : ImGuiButtonFlags_None);
    if (overlappable) {
        ImGui::SetItemAllowOverlap();
    }
    return state;
}

// Items stacked top to bottom, each centred horizontally, with the ordinary item spacing after each.
class CentredColumn {
public:
    CentredColumn(ImDrawList& list, const ImRect& area, float spacing)
        : list_(list), area_(area), spacing_(spacing), y_(area.Min.y) {}

    void gap(float height) { y_ += height; }
    // From the next item's top to the column's bottom.
    float space_left() const { return area_.Max.y - y_; }

    // Text wrapped at the column's width, each line centred, at most max_lines of it. The label takes a
    // press on its text, so that a press there does not move the window.
    void label(std::string_view text, float size, Rgb colour, std::string_view id,
               std::size_t max_lines = SIZE_MAX) {
        ImFont* font = font_for_size(size);
        std::vector<TextLine> lines = wrap_text(*font, size, text, area_.GetWidth());
        std::string cut_line;
        cut_lines(*font, size, lines, max_lines, area_.GetWidth(), cut_line);
        float width = 0.0f;
        for (const TextLine& line : lines) {
            width = std::max(width, line.width);
        }
        const float height = size * static_cast<float>(lines.size());
        interaction_area(centred_rect(width, height), id_of(id), false);
        float line_y = y_;
        for (const TextLine& line : lines) {
            list_.AddText(font, size, ImVec2(centre() - line.width * 0.5f, line_y), rgba(colour),
                          line.text.data(), line.text.data() + line.text.size());
            line_y += size;
        }
        advance(height);
    }

    ImRect allocate(float width, float height) {
        const ImRect rect = centred_rect(width, height);
        advance(height);
        return rect;
    }

private:
    float centre() const { return (area_.Min.x + area_.Max.x) * 0.5f; }
    ImRect centred_rect(float width, float height) const {
        return ImRect(centre() - width * 0.5f, y_, centre() + width * 0.5f, y_ + height);
    }
    void advance(float height) { y_ += height + spacing_; }

    ImDrawList& list_;
    ImRect area_;
    float spacing_;
    float y_;
};

void progress_bar(ImDrawList& list, const ScreenStyle& style, const ImRect& bar, float percent) {
    list.AddRectFilled(bar.Min, bar.Max, rgba(style.track_colour), style.bar_rounding);
    const float fill = std::clamp(percent / 100.0f, 0.0f, 1.0f) * style.bar_width;
    if (fill > style.bar_min_fill) { // false for NaN too
        list.AddRectFilled(bar.Min, ImVec2(bar.Min.x + fill, bar.Max.y), rgba(style.title_colour),
                           style.bar_rounding);
    }
}

// The title is "strong" text: that only picks the emphasised colour when none is given, and each label here
// gives its own.
void status_screen(ImDrawList& list, const ScreenStyle& style, const ImRect& card,
                   const std::string& status_text, float percent) {
    CentredColumn column(list, card, style.item_spacing);
    column.gap(style.status_top_gap);
    column.label(text::APP_NAME, style.title_text_size, style.title_colour, "updater_label_title");
    column.gap(style.status_title_gap);
    column.label(status_text, style.status_text_size, style.status_colour, "updater_label_status");
    column.gap(style.status_bar_gap);
    progress_bar(list, style, column.allocate(style.bar_width, style.bar_height), percent);
    column.gap(style.status_percent_gap);
    column.label(percent_label(percent), style.percent_text_size, style.percent_colour,
                 "updater_label_percent");
}

// Enter, Space and Escape press the button that holds the keyboard focus; with Ctrl or Alt held they are
// left to the shortcuts.
bool pressed_by_keyboard() {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.KeyCtrl || io.KeyAlt) {
        return false;
    }
    return std::ranges::any_of(
        PRESS_KEYS, [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); });
}

// true when "Đóng" was activated: by the pointer, or by the keyboard, whose focus it holds (shown by the
// ring around it).
bool close_button(ImDrawList& list, const ScreenStyle& style, const ImRect& rect) {
    const AreaState state = interaction_area(rect, id_of(CLOSE_BUTTON_ID), false);
    ImRect ring = rect;
    ring.Expand(style.focus_ring_gap + style.focus_ring_width * 0.5f);
    list.AddRect(ring.Min, ring.Max, rgba(style.focus_ring_colour),
                 style.button_rounding + style.focus_ring_gap + style.focus_ring_width * 0.5f,
                 ImDrawFlags_None, style.focus_ring_width);
    list.AddRectFilled(rect.Min, rect.Max,
                       rgba(state.hovered ? style.button_hovered_colour : style.button_colour),
                       style.button_rounding);
    const float text_size = style.button_text_size;
    ImFont* font = font_for_size(text_size);
    const char* begin = text::CLOSE_BUTTON.data();
    const char* end = begin + text::CLOSE_BUTTON.size();
    const ImVec2 size = font->CalcTextSizeA(text_size, FLT_MAX, 0.0f, begin, end);
    const ImVec2 centre = rect.GetCenter();
    list.AddText(font, text_size, ImVec2(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f),
                 rgba(style.button_text_colour), begin, end);
    if (state.hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    return state.pressed || pressed_by_keyboard();
}

// Ctrl+C: the whole failure text, also what the screen cut off, goes to the clipboard.
void copy_on_request(const std::string& error_text) {
    if (ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_C), false)) {
        ImGui::SetClipboardText(error_text.c_str());
    }
}

bool failure_screen(ImDrawList& list, const ScreenStyle& style, const ImRect& card,
                    const std::string& error_text) {
    copy_on_request(error_text);
    ImRect content = card;
    content.Expand(-style.failure_margin);
    CentredColumn column(list, content, style.item_spacing);
    column.gap(style.failure_top_gap);
    column.label(text::FAILURE_TITLE, style.title_text_size, style.failure_title_colour,
                 "updater_label_failure");
    column.gap(style.failure_title_gap);
    // A reason too long for the column is cut where it would push the button out of it.
    const float reason_space =
        column.space_left() - style.item_spacing - style.failure_button_gap - style.button_height;
    const auto reason_lines = static_cast<std::size_t>(
        std::max(std::floor(reason_space / style.status_text_size + LINE_FIT_TOLERANCE), 0.0f));
    column.label(error_text, style.status_text_size, style.status_colour, "updater_label_reason",
                 reason_lines);
    column.gap(style.failure_button_gap);
    return close_button(list, style, column.allocate(style.button_width, style.button_height));
}

// true when the close cross was activated.
bool close_cross(ImDrawList& list, const ScreenStyle& style, const ImRect& card) {
    const float c = card.Max.x - style.close_area_offset;
    const float top = card.Min.y;
    const float area_top = top + style.close_area_top;
    const ImRect rect(c, area_top, c + style.close_area_size, area_top + style.close_area_size);
    const AreaState state = interaction_area(rect, id_of(CLOSE_AREA_ID), false);
    const ImU32 stroke = rgba(state.hovered || state.held ? style.cross_hot_colour : style.cross_colour);
    const float left = c + style.cross_near;
    const float right = c + style.cross_far;
    list.AddLine(ImVec2(left, top + style.cross_top), ImVec2(right, top + style.cross_bottom), stroke,
                 style.cross_stroke);
    list.AddLine(ImVec2(right, top + style.cross_top), ImVec2(left, top + style.cross_bottom), stroke,
                 style.cross_stroke);
    return state.pressed;
}

ImRect drag_strip_rect(const ScreenStyle& style, const ImRect& card) {
    const float c = card.Max.x - style.close_area_offset;
    const float width = std::max(c - style.drag_strip_gap - card.Min.x, style.drag_strip_min_width);
    return ImRect(card.Min.x, card.Min.y, card.Min.x + width, card.Min.y + style.drag_strip_height);
}

constexpr ImGuiWindowFlags ROOT_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                        ImGuiWindowFlags_NoScrollWithMouse;

} // namespace

ScreenActions draw_screen(const ScreenStyle& style, const std::string& status_text, float percent,
                          const std::optional<std::string>& error_text) {
    const ImGuiViewport& viewport = *ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport.Pos);
    ImGui::SetNextWindowSize(viewport.Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::Begin("updater_root", nullptr, ROOT_FLAGS);

    ImGuiWindow& root = *ImGui::GetCurrentWindow();
    const ImRect card = root.Rect();
    ImDrawList& list = *root.DrawList;
    list.AddRectFilled(card.Min, card.Max, rgba(style.card_colour), style.card_rounding);

    const ImGuiID overlay_id = error_text ? 0 : id_of(OVERLAY_DRAG_ID);
    bool close = false;
    if (!error_text) {
        interaction_area(card, overlay_id, true);
        status_screen(list, style, card, status_text, percent);
    } else {
        close = failure_screen(list, style, card, *error_text);
    }
    const ImGuiID strip_id = id_of(DRAG_STRIP_ID);
    interaction_area(drag_strip_rect(style, card), strip_id, false);
    close = close_cross(list, style, card) || close;

    // Decided once every area is in: a later area that took the press this frame has taken it from the
    // drag areas beneath.
    const ImGuiID active = ImGui::GetActiveID();
    const bool dragging = active != 0 && (active == overlay_id || active == strip_id);

    ImGui::End();
    ImGui::PopStyleVar(3);
    return ScreenActions{dragging, close};
}

} // namespace zento
