/*
 * Checks, repairs and produces UTF-8. The check and the lossy conversion both walk their input
 * with scan_sequence and move on by the length it reports, which is at least 1, so their loops
 * end. The check stops at the first ill-formed sequence, while the conversion puts a replacement
 * in its place and goes on.
 */
#include "formats/utf8.h"

namespace zento {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// The sequence that starts at bytes[start]: its length and whether it is well formed. An ill-formed
// one has the length of its maximal subpart (at least 1), the part that one replacement stands for.
struct Sequence {
    std::size_t length;
    bool valid;
};

Sequence scan_sequence(std::span<const std::uint8_t> bytes, std::size_t start) {
    const std::uint8_t lead = bytes[start];
    if (lead < 0x80) {
        return {1, true};
    }
    std::size_t needed = 0;
    // Bounds of the next byte. Only the second byte has narrower ones: after E0 and F0 they shut
    // out overlong forms, after ED surrogates, after F4 values above U+10FFFF.
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        lower = lead == 0xE0 ? 0xA0 : 0x80;
        upper = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        lower = lead == 0xF0 ? 0x90 : 0x80;
        upper = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {1, false};
    }
    std::size_t length = 1;
    for (; length <= needed; ++length) {
        if (start + length >= bytes.size()) {
            return {length, false};
        }
        const std::uint8_t byte = bytes[start + length];
        if (byte < lower || byte > upper) {
            // The offending byte is not counted, so it is scanned again as a lead: E2 82 41 gives
            // length 2, then 41 is kept as "A".
            return {length, false};
        }
        lower = 0x80;
        upper = 0xBF;
    }
    return {length, true};
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::string lossy_utf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Sequence sequence = scan_sequence(bytes, i);
        if (sequence.valid) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), sequence.length);
        } else {
            out += REPLACEMENT;
        }
        i += sequence.length;
    }
    return out;
}

bool is_valid_utf8(std::string_view text) {
    const auto bytes = as_bytes(text);
    for (std::size_t i = 0; i < bytes.size();) {
        const Sequence sequence = scan_sequence(bytes, i);
        if (!sequence.valid) {
            return false;
        }
        i += sequence.length;
    }
    return true;
}

// U+20AC takes the three-byte branch: the top bits give E2, the middle six 82 and the low six AC.
// The code point itself is not checked.
void append_utf8(std::string& out, char32_t code_point) {
    const auto put = [&out](char32_t byte) { out += static_cast<char>(byte); };
    if (code_point < 0x80) {
        put(code_point);
    } else if (code_point < 0x800) {
        put(0xC0 | (code_point >> 6));
        put(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        put(0xE0 | (code_point >> 12));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
    } else {
        put(0xF0 | (code_point >> 18));
        put(0x80 | ((code_point >> 12) & 0x3F));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
    }
}

} // namespace zento
