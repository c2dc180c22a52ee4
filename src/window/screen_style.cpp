#include "window/screen_style.h"

#include <cmath>
#include <imgui.h>

namespace zento {

namespace {

using Size = float ScreenStyle::*;

constexpr Size TEXT_SIZES[] = {&ScreenStyle::title_text_size, &ScreenStyle::status_text_size,
                               &ScreenStyle::percent_text_size, &ScreenStyle::button_text_size};

constexpr Size OTHER_SIZES[] = {
    &ScreenStyle::window_width,       &ScreenStyle::window_height,     &ScreenStyle::window_min_width,
    &ScreenStyle::window_min_height,  &ScreenStyle::card_rounding,     &ScreenStyle::item_spacing,
    &ScreenStyle::status_top_gap,     &ScreenStyle::status_title_gap,  &ScreenStyle::status_bar_gap,
    &ScreenStyle::status_percent_gap, &ScreenStyle::bar_width,         &ScreenStyle::bar_height,
    &ScreenStyle::bar_rounding,       &ScreenStyle::bar_min_fill,      &ScreenStyle::failure_margin,
    &ScreenStyle::failure_top_gap,    &ScreenStyle::failure_title_gap, &ScreenStyle::failure_button_gap,
    &ScreenStyle::button_width,       &ScreenStyle::button_height,     &ScreenStyle::button_rounding,
    &ScreenStyle::focus_ring_width,   &ScreenStyle::focus_ring_gap,    &ScreenStyle::close_area_offset,
    &ScreenStyle::close_area_top,     &ScreenStyle::close_area_size,   &ScreenStyle::cross_near,
    &ScreenStyle::cross_far,          &ScreenStyle::cross_top,         &ScreenStyle::cross_bottom,
    &ScreenStyle::cross_stroke,       &ScreenStyle::drag_strip_gap,    &ScreenStyle::drag_strip_min_width,
    &ScreenStyle::drag_strip_height,
};

// Every float of the struct is one of the sizes above (the colours are bytes).
static_assert(sizeof TEXT_SIZES / sizeof(Size) + sizeof OTHER_SIZES / sizeof(Size) ==
              (sizeof(ScreenStyle) - 12 * sizeof(Rgb)) / sizeof(float));

} // namespace

ScreenStyle ScreenStyle::scaled(float scale) const {
    ScreenStyle result = *this;
    for (const Size size : OTHER_SIZES) {
        result.*size = this->*size * scale;
    }
    for (const Size size : TEXT_SIZES) {
        result.*size = std::round(this->*size * scale);
    }
    return result;
}

void clear_toolkit_backgrounds(ImGuiStyle& style) {
    style.Colors[ImGuiCol_WindowBg] = ImVec4(0, 0, 0, 0);
    style.Colors[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
}

} // namespace zento
