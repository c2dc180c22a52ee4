#pragma once
// The look of the updater's window: its size, the places and sizes of what the screens draw, the text sizes
// and the colours. Sizes are in points, all float, so that the whole style can be scaled to pixels.

#include <array>
#include <cstdint>

struct ImGuiStyle;

namespace zento {

struct Rgb {
    std::uint8_t r, g, b;
};

struct ScreenStyle {
    float window_width = 399.0f;      // the window's width when it opens
    float window_height = 222.0f;     // and its height
    float window_min_width = 360.0f;  // the narrowest it can be made
    float window_min_height = 222.0f; // the lowest

    float card_rounding = 14.0f; // corner radius of the card that fills the window
    float item_spacing = 3.0f;   // below each item of a column

    float title_text_size = 18.0f;   // the status screen's title and the failure title
    float status_text_size = 13.0f;  // the status and the failure reason
    float percent_text_size = 12.0f; // the percentage under the bar
    float button_text_size = 14.0f;  // the failure screen's button

    float status_top_gap = 54.0f;    // from the card's top to the status screen's title
    float status_title_gap = 16.0f;  // between the title and the status
    float status_bar_gap = 14.0f;    // between the status and the bar
    float status_percent_gap = 8.0f; // between the bar and the percentage
    float bar_width = 240.0f;        // the progress bar's track
    float bar_height = 8.0f;         // and its height
    float bar_rounding = 4.0f;       // corner radius of the track and the fill
    float bar_min_fill = 0.5f;       // a fill this narrow or narrower is not drawn

    float failure_margin = 24.0f;     // around the failure screen's column, inside the card
    float failure_top_gap = 44.0f;    // from the column's top to the failure title
    float failure_title_gap = 12.0f;  // between the title and the reason
    float failure_button_gap = 18.0f; // between the reason and the button
    float button_width = 120.0f;      // the failure screen's button
    float button_height = 32.0f;      // and its height
    float button_rounding = 10.0f;    // its corner radius
    float focus_ring_width = 2.0f;    // the ring around the button that holds the keyboard focus
    float focus_ring_gap = 2.0f;      // between the button and the ring

    float close_area_offset = 60.0f; // from the card's right edge to the close area's left edge
    float close_area_top = 6.0f;     // from the card's top to the close area
    float close_area_size = 52.0f;   // side of the square close area
    float cross_near = 16.0f;        // the cross's left end, from the close area's left edge
    float cross_far = 36.0f;         // its right end, from the same edge
    float cross_top = 22.0f;         // its top, from the card's top
    float cross_bottom = 42.0f;      // its bottom, from the card's top
    float cross_stroke = 2.2f;       // line width of the cross

    float drag_strip_gap = 10.0f;       // between the drag strip along the top and the close area
    float drag_strip_min_width = 48.0f; // the strip's width however narrow the window
    float drag_strip_height = 44.0f;    // from the card's top

    Rgb card_colour = {13, 13, 13};             // the card
    Rgb title_colour = {0, 220, 100};           // the status screen's title and the bar's fill
    Rgb status_colour = {220, 220, 228};        // the status and the failure reason
    Rgb track_colour = {40, 40, 46};            // the bar's empty track
    Rgb percent_colour = {140, 140, 150};       // the percentage
    Rgb failure_title_colour = {255, 100, 100}; // the failure title
    Rgb button_colour = {160, 40, 40};          // the button at rest
    Rgb button_hovered_colour = {200, 50, 50};  // the button under the pointer
    Rgb button_text_colour = {255, 255, 255};   // the button's text
    Rgb focus_ring_colour = {250, 250, 250};    // the focus ring
    Rgb cross_colour = {225, 225, 235};         // the close cross at rest
    Rgb cross_hot_colour = {255, 85, 85};       // the close cross hovered or held

    // Every text size, in the order above.
    std::array<float, 4> text_sizes() const {
        return {title_text_size, status_text_size, percent_text_size, button_text_size};
    }

    // The style at a display scale: every size times scale, the text sizes then rounded to whole pixels
    // (halves away from zero), so that each text is drawn at the size its font was rasterised at.
    ScreenStyle scaled(float scale) const;
};

// Makes Dear ImGui's own window and panel backgrounds fully transparent, so that none covers the window's
// see-through corners: the card is the only background the screens paint.
void clear_toolkit_backgrounds(ImGuiStyle& style);

} // namespace zento
