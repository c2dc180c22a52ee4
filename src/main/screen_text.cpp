#include "main/screen_text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <imgui.h>

namespace zento {

std::string percent_label(float percent) {
    // Casting NaN to an integer is undefined, so it is caught before the cast. Ties: 2.5 gives
    // "2%", 3.5 gives "4%".
    if (std::isnan(percent)) {
        return "NaN%";
    }
    // nearbyint rounds in the default mode, to nearest with ties to even.
    return std::to_string(static_cast<long long>(std::nearbyint(percent))) + "%";
}

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Steps over one UTF-8 character by skipping continuation bytes (10xxxxxx): "Đ", bytes C4 90, is
// passed in one call. It moves before it tests, so at must be below end.
const char* next_character(const char* at, const char* end) {
    do {
        ++at;
    } while (at < end && (static_cast<unsigned char>(*at) & 0xC0) == 0x80);
    return at;
}

float text_width(const ImFont& font, float size, std::string_view text) {
    return font.CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

// Wraps one paragraph (no '\n'); CalcWordWrapPositionA does not stop at line breaks itself.
void wrap_paragraph(const ImFont& font, float size, const char* begin, const char* end, float wrap_width,
                    std::vector<TextLine>& lines) {
    const float scale = size / font.FontSize;
    const char* at = begin;
    do {
        const char* brk = font.CalcWordWrapPositionA(scale, at, end, wrap_width);
        // When not even one character fits, the break may not move past at; taking one character
        // anyway keeps the loop from running forever.
        if (brk <= at) {
            brk = next_character(at, end);
        }
        const char* line_end = brk;
        while (line_end > at && is_blank(line_end[-1])) {
            --line_end;
        }
        const std::string_view line(at, static_cast<std::size_t>(line_end - at));
        lines.push_back(TextLine{line, text_width(font, size, line)});
        at = brk;
        while (at < end && is_blank(*at)) {
            ++at;
        }
    } while (at < end);
}

} // namespace

std::vector<TextLine> wrap_text(const ImFont& font, float size, std::string_view text, float wrap_width) {
    std::vector<TextLine> lines;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (true) {
        const char* paragraph_end = std::find(at, end, '\n');
        // "a\n\nb" gives three lines, the middle one empty; empty text gives one empty line.
        if (at == paragraph_end) {
            lines.push_back(TextLine{std::string_view(at, 0), 0.0f});
        } else {
            wrap_paragraph(font, size, at, paragraph_end, wrap_width, lines);
        }
        if (paragraph_end == end) {
            return lines;
        }
        at = paragraph_end + 1;
    }
}

} // namespace zento
