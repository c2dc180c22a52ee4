#include "main/status_screen.h"

#include "constants.h"
#include "main/fonts.h"
#include "main/screen_text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <imgui.h>
#include <imgui_internal.h>
#include <string>
#include <string_view>
#include <vector>

namespace zento {

namespace {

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
AreaState interaction_area(const ImRect& rect, ImGuiID id, bool overlappable, bool navigable) {
    AreaState state;
    // Keyboard focus only for the buttons: the others neither take it by moving nor by default.
    const ImGuiItemFlags nav_flags =
        navigable ? ImGuiItemFlags_None : ImGuiItemFlags_NoNav | ImGuiItemFlags_NoNavDefaultFocus;
    if (!ImGui::ItemAdd(rect, id, nullptr, nav_flags)) {
        return state;
    }
    state.pressed =
        ImGui::ButtonBehavior(rect, id, &state.hovered, &state.held,
                              overlappable ? static_cast<ImGuiButtonFlags>(ImGuiButtonFlags_AllowItemOverlap)
                                           : ImGuiButtonFlags_None);
    if (overlappable) {
        ImGui::SetItemAllowOverlap();
    }
    if (navigable) {
        ImGui::RenderNavHighlight(rect, id);
    }
    return state;
}

// Items stacked top to bottom, each centred horizontally, with the ordinary item spacing after each.
class CentredColumn {
public:
    CentredColumn(ImDrawList& list, const ImRect& area) : list_(list), area_(area), y_(area.Min.y) {}

    void gap(float height) { y_ += height; }

    // Text wrapped at the column's width, each line centred. The label takes a press on its text, so that a
    // press there does not move the window.
    void label(std::string_view text, float size, Rgb colour, std::string_view id) {
        ImFont* font = font_for_size(size);
        const std::vector<TextLine> lines = wrap_text(*font, size, text, area_.GetWidth());
        float width = 0.0f;
        for (const TextLine& line : lines) {
            width = std::max(width, line.width);
        }
        const float height = size * static_cast<float>(lines.size());
        interaction_area(centred_rect(width, height), id_of(id), false, false);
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
    void advance(float height) { y_ += height + ITEM_SPACING; }

    ImDrawList& list_;
    ImRect area_;
    float y_;
};

void progress_bar(ImDrawList& list, const ImRect& bar, float percent) {
    list.AddRectFilled(bar.Min, bar.Max, rgba(colour::TRACK), BAR_ROUNDING);
    const float fill = std::clamp(percent / 100.0f, 0.0f, 1.0f) * BAR_WIDTH;
    if (fill > BAR_MIN_FILL) { // false for NaN too
        list.AddRectFilled(bar.Min, ImVec2(bar.Min.x + fill, bar.Max.y), rgba(colour::TITLE), BAR_ROUNDING);
    }
}

// The title is "strong" text: that only picks the emphasised colour when none is given, and each label here
// gives its own.
void status_screen(ImDrawList& list, const ImRect& card, const std::string& status_text, float percent) {
    CentredColumn column(list, card);
    column.gap(STATUS_TOP_GAP);
    column.label(APP_NAME, TITLE_TEXT_SIZE, colour::TITLE, "updater_label_title");
    column.gap(STATUS_TITLE_GAP);
    column.label(status_text, STATUS_TEXT_SIZE, colour::STATUS, "updater_label_status");
    column.gap(STATUS_BAR_GAP);
    progress_bar(list, column.allocate(BAR_WIDTH, BAR_HEIGHT), percent);
    column.gap(STATUS_PERCENT_GAP);
    column.label(percent_label(percent), PERCENT_TEXT_SIZE, colour::PERCENT, "updater_label_percent");
}

// true when "Đóng" was activated.
bool close_button(ImDrawList& list, const ImRect& rect) {
    const AreaState state = interaction_area(rect, id_of(CLOSE_BUTTON_ID), false, true);
    list.AddRectFilled(rect.Min, rect.Max, rgba(state.hovered ? colour::BUTTON_HOVERED : colour::BUTTON),
                       BUTTON_ROUNDING);
    ImFont* font = font_for_size(BUTTON_TEXT_SIZE);
    const char* begin = text::CLOSE_BUTTON.data();
    const char* end = begin + text::CLOSE_BUTTON.size();
    const ImVec2 size = font->CalcTextSizeA(BUTTON_TEXT_SIZE, FLT_MAX, 0.0f, begin, end);
    const ImVec2 centre = rect.GetCenter();
    list.AddText(font, BUTTON_TEXT_SIZE, ImVec2(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f),
                 rgba(colour::BUTTON_TEXT), begin, end);
    if (state.hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    return state.pressed;
}

bool failure_screen(ImDrawList& list, const ImRect& card, const std::string& error_text) {
    ImRect content = card;
    content.Expand(-FAILURE_MARGIN);
    CentredColumn column(list, content);
    column.gap(FAILURE_TOP_GAP);
    column.label(text::FAILURE_TITLE, TITLE_TEXT_SIZE, colour::FAILURE_TITLE, "updater_label_failure");
    column.gap(FAILURE_TITLE_GAP);
    column.label(error_text, STATUS_TEXT_SIZE, colour::STATUS, "updater_label_reason");
    column.gap(FAILURE_BUTTON_GAP);
    return close_button(list, column.allocate(BUTTON_WIDTH, BUTTON_HEIGHT));
}

// true when the close cross was activated.
bool close_cross(ImDrawList& list, const ImRect& card) {
    const float c = card.Max.x - CLOSE_AREA_OFFSET;
    const float top = card.Min.y;
    const ImRect rect(c, top + CLOSE_AREA_TOP, c + CLOSE_AREA_SIZE, top + CLOSE_AREA_TOP + CLOSE_AREA_SIZE);
    const AreaState state = interaction_area(rect, id_of(CLOSE_AREA_ID), false, true);
    const ImU32 stroke = rgba(state.hovered || state.held ? colour::CROSS_HOT : colour::CROSS);
    list.AddLine(ImVec2(c + CROSS_NEAR, top + CROSS_TOP), ImVec2(c + CROSS_FAR, top + CROSS_BOTTOM), stroke,
                 CROSS_STROKE);
    list.AddLine(ImVec2(c + CROSS_FAR, top + CROSS_TOP), ImVec2(c + CROSS_NEAR, top + CROSS_BOTTOM), stroke,
                 CROSS_STROKE);
    return state.pressed;
}

ImRect drag_strip_rect(const ImRect& card) {
    const float c = card.Max.x - CLOSE_AREA_OFFSET;
    const float width = std::max(c - DRAG_STRIP_GAP - card.Min.x, DRAG_STRIP_MIN_WIDTH);
    return ImRect(card.Min.x, card.Min.y, card.Min.x + width, card.Min.y + DRAG_STRIP_HEIGHT);
}

constexpr ImGuiWindowFlags ROOT_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                        ImGuiWindowFlags_NoScrollWithMouse;

} // namespace

ScreenActions draw_screen(const std::string& status_text, float percent,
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
    list.AddRectFilled(card.Min, card.Max, rgba(colour::CARD), CARD_ROUNDING);

    const ImGuiID overlay_id = error_text ? 0 : id_of(OVERLAY_DRAG_ID);
    bool close = false;
    if (!error_text) {
        interaction_area(card, overlay_id, true, false);
        status_screen(list, card, status_text, percent);
    } else {
        close = failure_screen(list, card, *error_text);
    }
    const ImGuiID strip_id = id_of(DRAG_STRIP_ID);
    interaction_area(drag_strip_rect(card), strip_id, false, false);
    close = close_cross(list, card) || close;

    // Decided once every area is in: a later area that took the press this frame has taken it from the
    // drag areas beneath.
    const ImGuiID active = ImGui::GetActiveID();
    const bool dragging = active != 0 && (active == overlay_id || active == strip_id);

    ImGui::End();
    ImGui::PopStyleVar(3);
    return ScreenActions{dragging, close};
}

} // namespace zento
