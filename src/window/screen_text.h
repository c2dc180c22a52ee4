#pragma once
// Text layout pieces of the status screen.

#include <cstddef>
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

// Keeps at most max_lines of lines (at least one). When lines are dropped the last one kept ends in "…",
// shortened so that it stays no wider than wrap_width; its text is then held in storage.
void cut_lines(const ImFont& font, float size, std::vector<TextLine>& lines, std::size_t max_lines,
               float wrap_width, std::string& storage);

} // namespace zento
