#include "window/screen_text.h"

#include "common/text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <imgui.h>

namespace zento {

std::string percent_label(float percent) {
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

const char* next_character(const char* at, const char* end) {
    do {
        ++at;
    } while (at < end && (static_cast<unsigned char>(*at) & 0xC0) == 0x80);
    return at;
}

float text_width(const ImFont& font, float size, std::string_view text) {
    return font.CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

const char* previous_character(const char* begin, const char* at) {
    do {
        --at;
    } while (at > begin && (static_cast<unsigned char>(*at) & 0xC0) == 0x80);
    return at;
}

// Wraps one paragraph (no '\n'); CalcWordWrapPositionA does not stop at line breaks itself.
void wrap_paragraph(const ImFont& font, float size, const char* begin, const char* end, float wrap_width,
                    std::vector<TextLine>& lines) {
    const float scale = size / font.FontSize;
    const char* at = begin;
    do {
        const char* brk = font.CalcWordWrapPositionA(scale, at, end, wrap_width);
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

void cut_lines(const ImFont& font, float size, std::vector<TextLine>& lines, std::size_t max_lines,
               float wrap_width, std::string& storage) {
    max_lines = std::max<std::size_t>(max_lines, 1);
    if (lines.size() <= max_lines) {
        return;
    }
    lines.resize(max_lines);
    const std::string_view last = lines.back().text;
    const char* end = last.data() + last.size();
    for (;;) {
        while (end > last.data() && is_blank(end[-1])) {
            --end;
        }
        storage.assign(last.data(), end);
        storage += ELLIPSIS;
        const float width = text_width(font, size, storage);
        if (width <= wrap_width || end == last.data()) {
            lines.back() = TextLine{storage, width};
            return;
        }
        end = previous_character(last.data(), end);
    }
}

} // namespace zento
