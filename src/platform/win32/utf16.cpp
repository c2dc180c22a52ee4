/*
 * Converts between UTF-8 and UTF-16 one code point at a time. Both ways to UTF-8, the plain and
 * the secret one, walk the text through the same template and differ only in the sink that takes
 * each code point.
 */
#include "platform/win32/utf16.h"

#include "common/utf8.h"

#include <cstdint>

namespace zento::platform::win32 {

namespace {
bool is_high_surrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void append_utf16(std::wstring& out, char32_t code_point) {
    if (code_point < 0x10000) {
        out.push_back(static_cast<wchar_t>(code_point));
        return;
    }
    // U+1F600 leaves 0xF600: the upper ten bits 0x3D give 0xD83D, the lower ten 0x200 give 0xDE00.
    code_point -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (code_point >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (code_point & 0x3FF)));
}
} // namespace

std::wstring to_utf16(std::string_view text) {
    std::wstring out;
    // Enough for all of it: one to three bytes make one unit, four bytes make two.
    out.reserve(text.size());
    for (auto bytes = utf8_bytes(text); !bytes.empty();) {
        const Utf8Sequence sequence = decode_utf8(bytes);
        append_utf16(out, sequence.code_point);
        bytes = bytes.subspan(sequence.length);
    }
    return out;
}

namespace {
// Each code point of text in order; unpaired surrogates as U+FFFD.
template <class Sink>
void for_each_code_point(std::wstring_view text, Sink&& sink) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(text[i]));
        if (is_high_surrogate(unit) && i + 1 < text.size() &&
            is_low_surrogate(static_cast<std::uint16_t>(text[i + 1]))) {
            const auto low = static_cast<char32_t>(static_cast<std::uint16_t>(text[i + 1]));
            // The reverse of append_utf16: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            sink(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            // The low half is used up; visited again, it would count as unpaired.
            ++i;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            sink(REPLACEMENT_CHARACTER);
        } else {
            sink(unit);
        }
    }
}
} // namespace

std::string to_utf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_code_point(text, [&](char32_t code_point) { append_utf8(out, code_point); });
    return out;
}

bool append_secret_utf8(std::wstring_view text, SecretText& out) {
    bool fits = true;
    for_each_code_point(text, [&](char32_t code_point) {
        std::string encoded; // at most four bytes: held in the string itself, wiped below
        append_utf8(encoded, code_point);
        // After the first code point that does not fit, append is not called again, so no shorter
        // one lands behind the gap.
        fits = fits && out.append(encoded);
        wipe(encoded.data(), encoded.size());
    });
    return fits;
}

std::wstring_view until_nul(std::wstring_view field) {
    // Without a NUL, find gives npos and substr takes the whole field.
    return field.substr(0, field.find(L'\0'));
}

} // namespace zento::platform::win32
