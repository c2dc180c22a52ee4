/*
 * Builds texts for display: it fills patterns, makes outside input showable and formats numbers.
 * shown_input walks its input twice through for_each_shown, first to count code points and then to
 * write them, so both passes see the same replacements and their indexes agree. Lengths are
 * counted in code points, not bytes.
 */
#include "common/text.h"

#include "common/utf8.h"

#include <algorithm>
#include <cstdio>

namespace zento {

std::string fill_text(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(pattern.size() + 32);
    auto next = values.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A "{" without "}" right after it is copied as it stands. Inserted values are not
        // scanned, so a "{}" inside one survives; surplus values are dropped.
        if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
            if (next != values.end()) {
                out += *next++;
            }
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

namespace {

bool is_control(char32_t code_point) {
    return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

// Calls shown(code point) for each code point of input, the replacements made.
template <typename Shown>
void for_each_shown(std::string_view input, Shown shown) {
    for (auto bytes = utf8_bytes(input); !bytes.empty();) {
        const Utf8Sequence sequence = decode_utf8(bytes);
        shown(sequence.valid && !is_control(sequence.code_point) ? sequence.code_point
                                                                 : REPLACEMENT_CHARACTER);
        bytes = bytes.subspan(sequence.length);
    }
}

} // namespace

std::string shown_input(std::string_view input) {
    std::size_t count = 0;
    for_each_shown(input, [&count](char32_t) { ++count; });
    const bool shortened = count > SHOWN_INPUT_LIMIT;
    const std::size_t head = shortened ? SHOWN_INPUT_LIMIT / 2 : count;
    // The ellipsis takes one place of the limit: 2500 code points give head 1000 and tail_from
    // 1501, so 1000 + 1 + 999 = 2000 are shown.
    const std::size_t tail_from = shortened ? count - (SHOWN_INPUT_LIMIT - head - 1) : count;
    std::string out;
    out.reserve(std::min(input.size(), SHOWN_INPUT_LIMIT * 4));
    std::size_t index = 0;
    for_each_shown(input, [&](char32_t code_point) {
        if (shortened && index == head) {
            out += ELLIPSIS;
        }
        if (index < head || index >= tail_from) {
            append_utf8(out, code_point);
        }
        ++index;
    });
    return out;
}

std::string fixed_decimal(double value, int digits) {
    char buffer[512]; // room for any double in fixed notation
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
    // snprintf returns the length it needed, so one that reaches the buffer size means a cut
    // number; an empty text is returned instead.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return {};
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

} // namespace zento
