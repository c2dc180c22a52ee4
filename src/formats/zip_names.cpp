/*
 * Turns the raw bytes of names into UTF-8 in two ways. One path keeps well-formed UTF-8 as it is
 * and puts a replacement character where the bytes break the encoding: shape_of gives the limits
 * set by a lead byte, well_formed_length checks the bytes after it, and the sign of its result
 * tells the loop whether to copy or replace. The other path looks up each byte in a code page
 * table and cannot fail. Both write new characters through append_utf8.
 */
#include "formats/zip_names.h"

#include <array>

namespace zento::zip {
namespace {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Code points of the bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> CP437_UPPER_HALF = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Covers code points up to 0xFFFF, enough for the table and the replacement character; a larger
// one would need a four-byte form that is absent here. For example, 0xE9 gives 0xC0 | 3 and 0x80 |
// 0x29, the bytes C3 A9.
void append_utf8(std::string& out, char32_t code_point) {
    const auto unit = [&](char32_t value) { out.push_back(static_cast<char>(value)); };
    if (code_point < 0x80) {
        unit(code_point);
    } else if (code_point < 0x800) {
        unit(0xC0 | (code_point >> 6));
        unit(0x80 | (code_point & 0x3F));
    } else {
        unit(0xE0 | (code_point >> 12));
        unit(0x80 | ((code_point >> 6) & 0x3F));
        unit(0x80 | (code_point & 0x3F));
    }
}

struct SequenceShape {
    std::size_t length = 0;         // 0: not a lead byte
    std::uint8_t second_low = 0x80; // allowed range of the byte after the lead
    std::uint8_t second_high = 0xBF;
};

SequenceShape shape_of(std::uint8_t lead) {
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2};
    }
    // After 0xE0, a second byte below 0xA0 would spell a code point under 0x800, which has a
    // shorter form.
    if (lead == 0xE0) {
        return {3, 0xA0, 0xBF};
    }
    // Must be tested before the general three-byte range, which contains 0xED: a second byte of
    // 0xA0 or more would encode a surrogate.
    if (lead == 0xED) {
        return {3, 0x80, 0x9F};
    }
    if (lead >= 0xE1 && lead <= 0xEF) {
        return {3};
    }
    if (lead == 0xF0) {
        return {4, 0x90, 0xBF};
    }
    // A second byte above 0x8F would pass 0x10FFFF, the last code point.
    if (lead == 0xF4) {
        return {4, 0x80, 0x8F};
    }
    if (lead >= 0xF1 && lead <= 0xF3) {
        return {4};
    }
    return {};
}

// How many bytes from bytes[at] form a well-formed sequence (its length), or how many to replace (as a
// negative count) when they do not.
std::ptrdiff_t well_formed_length(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Needs at to be inside bytes, and a byte below 0x80 would count as malformed here, so the
    // caller deals with ASCII first.
    const SequenceShape shape = shape_of(bytes[at]);
    if (shape.length == 0) {
        return -1;
    }
    for (std::size_t k = 1; k < shape.length; ++k) {
        if (at + k >= bytes.size()) {
            return -static_cast<std::ptrdiff_t>(k);
        }
        const std::uint8_t low = k == 1 ? shape.second_low : std::uint8_t{0x80};
        const std::uint8_t high = k == 1 ? shape.second_high : std::uint8_t{0xBF};
        // The offending byte is not counted, since it may start a character itself: E2 82 41 gives
        // -2, hence one replacement character followed by "A".
        if (bytes[at + k] < low || bytes[at + k] > high) {
            return -static_cast<std::ptrdiff_t>(k);
        }
    }
    return static_cast<std::ptrdiff_t>(shape.length);
}

} // namespace

std::string sanitized_utf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Only a starting size: one bad byte becomes the three bytes of the replacement character, so
    // the text can outgrow it.
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes[at] < 0x80) {
            out.push_back(static_cast<char>(bytes[at]));
            ++at;
            continue;
        }
        const std::ptrdiff_t length = well_formed_length(bytes, at);
        if (length > 0) {
            const auto sequence = bytes.subspan(at, static_cast<std::size_t>(length));
            out.append(reinterpret_cast<const char*>(sequence.data()), sequence.size());
            at += sequence.size();
        } else {
            append_utf8(out, REPLACEMENT_CHARACTER);
            // The count is at least 1 even for a stray byte, so the loop moves forward on
            // malformed input too.
            at += static_cast<std::size_t>(-length);
        }
    }
    return out;
}

std::string cp437_to_utf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) {
        // Byte 0x82 takes index 2 of the table, 0x00E9, and comes out as C3 A9.
        append_utf8(out, byte < 0x80 ? char32_t{byte} : char32_t{CP437_UPPER_HALF[byte - 0x80u]});
    }
    return out;
}

} // namespace zento::zip
