#pragma once
// Text layout pieces of the status screen.

#include <string>
#include <string_view>
#include <vector>

struct ImFont;

namespace zento {

// The percentage label: percent rounded to a whole number, ties to even, then "%" ("NaN%" for NaN).
std::string percent_label(float percent);

struct TextLine {
    std::string_view text; // without the blanks at a wrap
    float width = 0.0f;
};

// text broken at '\n' and wrapped at words to lines no wider than wrap_width (a word wider than that is
// broken); always at least one line.
std::vector<TextLine> wrap_text(const ImFont& font, float size, std::string_view text, float wrap_width);

} // namespace zento
