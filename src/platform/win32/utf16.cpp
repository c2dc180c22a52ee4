#include "platform/win32/utf16.h"

#include <cstdint>

namespace zento::platform::win32 {

namespace {
constexpr char32_t REPLACEMENT = 0xFFFD;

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
    code_point -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (code_point >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (code_point & 0x3FF)));
}

void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

struct Decoded {
    char32_t code_point;
    std::size_t length; // bytes consumed
};

struct Sequence {
    std::size_t length; // bytes in all
    char32_t lead_bits; // the code point's bits in the lead byte
    char32_t minimum;   // the least code point that needs this length
};

// The sequence that a lead byte opens; length 0 for a byte that opens none (C0, C1 and F5 to FF too).
Sequence sequence_of(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2, lead & 0x1Fu, 0x80};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return {3, lead & 0x0Fu, 0x800};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return {4, lead & 0x07u, 0x10000};
    }
    return {0, 0, 0};
}

// One code point from the front of a non-empty text; a malformed sequence yields U+FFFD and consumes the
// bytes up to the first one that cannot continue it (at least one).
Decoded decode_utf8(std::string_view text) {
    const auto lead = static_cast<std::uint8_t>(text[0]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    const Sequence sequence = sequence_of(lead);
    if (sequence.length == 0) {
        return {REPLACEMENT, 1};
    }
    char32_t code_point = sequence.lead_bits;
    for (std::size_t i = 1; i < sequence.length; ++i) {
        if (i >= text.size() || (static_cast<std::uint8_t>(text[i]) & 0xC0) != 0x80) {
            return {REPLACEMENT, i};
        }
        code_point = (code_point << 6) | (static_cast<std::uint8_t>(text[i]) & 0x3Fu);
    }
    if (code_point < sequence.minimum || code_point > 0x10FFFF || is_high_surrogate(code_point) ||
        is_low_surrogate(code_point)) {
        return {REPLACEMENT, sequence.length};
    }
    return {code_point, sequence.length};
}
} // namespace

std::wstring to_utf16(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    while (!text.empty()) {
        const Decoded decoded = decode_utf8(text);
        append_utf16(out, decoded.code_point);
        text.remove_prefix(decoded.length);
    }
    return out;
}

std::string to_utf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(text[i]));
        if (is_high_surrogate(unit) && i + 1 < text.size() &&
            is_low_surrogate(static_cast<std::uint16_t>(text[i + 1]))) {
            const auto low = static_cast<char32_t>(static_cast<std::uint16_t>(text[i + 1]));
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            ++i;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            append_utf8(out, REPLACEMENT);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

std::wstring_view until_nul(std::wstring_view field) {
    return field.substr(0, field.find(L'\0'));
}

} // namespace zento::platform::win32
