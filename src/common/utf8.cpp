/*
 * Decodes and encodes UTF-8 by hand. The validity check and the lossy conversion loop over
 * decode_utf8, which reads one sequence at the front, and then drop sequence.length bytes; as that
 * length is at least 1, both loops end, on ill-formed input too.
 */
#include "common/utf8.h"

namespace zento {

namespace {

struct Lead {
    std::size_t continuations; // bytes after the lead
    char32_t bits;             // the code point's bits in the lead byte
    std::uint8_t lower;        // the range of the first continuation byte: narrower after E0, ED, F0, F4,
    std::uint8_t upper;        // which excludes overlong forms, surrogates and what lies above U+10FFFF
};

// continuations == 0 for a byte that starts no sequence of several bytes (C0, C1, F5 to FF, continuations).
Lead lead_of(std::uint8_t byte) {
    if (byte >= 0xC2 && byte <= 0xDF) {
        return {1, byte & 0x1Fu, 0x80, 0xBF};
    }
    if (byte >= 0xE0 && byte <= 0xEF) {
        // ED takes at most 9F next, as ED A0 would begin U+D800, a surrogate; E0 needs at least
        // A0, as E0 9F BF would spell U+07FF, which fits in two bytes.
        return {2, byte & 0x0Fu, std::uint8_t(byte == 0xE0 ? 0xA0 : 0x80),
                std::uint8_t(byte == 0xED ? 0x9F : 0xBF)};
    }
    if (byte >= 0xF0 && byte <= 0xF4) {
        return {3, byte & 0x07u, std::uint8_t(byte == 0xF0 ? 0x90 : 0x80),
                std::uint8_t(byte == 0xF4 ? 0x8F : 0xBF)};
    }
    return {0, 0, 0, 0};
}

} // namespace

Utf8Sequence decode_utf8(std::span<const std::uint8_t> bytes) {
    if (bytes[0] < 0x80) {
        return {bytes[0], 1, true};
    }
    const Lead lead = lead_of(bytes[0]);
    if (lead.continuations == 0) {
        return {};
    }
    char32_t code_point = lead.bits;
    std::uint8_t lower = lead.lower;
    std::uint8_t upper = lead.upper;
    for (std::size_t length = 1; length <= lead.continuations; ++length) {
        // Stops before the byte that does not fit, so that byte is read again as the start of the
        // next sequence: E2 82 41 gives a replacement of length 2, then A.
        if (length >= bytes.size() || bytes[length] < lower || bytes[length] > upper) {
            return {REPLACEMENT_CHARACTER, length, false};
        }
        // Each byte adds six bits: in hexadecimal, E2 82 AC starts with 2, becomes 82 and then
        // 20AC.
        code_point = code_point << 6 | (bytes[length] & 0x3Fu);
        // Only the first continuation byte has a narrowed range.
        lower = 0x80;
        upper = 0xBF;
    }
    return {code_point, lead.continuations + 1, true};
}

std::string lossy_utf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const Utf8Sequence sequence = decode_utf8(bytes);
        if (sequence.valid) {
            // A valid sequence is copied as it is, so well-formed input comes out byte for byte
            // the same.
            out.append(reinterpret_cast<const char*>(bytes.data()), sequence.length);
        } else {
            append_utf8(out, REPLACEMENT_CHARACTER);
        }
        bytes = bytes.subspan(sequence.length);
    }
    return out;
}

bool is_valid_utf8(std::string_view text) {
    for (auto bytes = utf8_bytes(text); !bytes.empty();) {
        const Utf8Sequence sequence = decode_utf8(bytes);
        if (!sequence.valid) {
            return false;
        }
        bytes = bytes.subspan(sequence.length);
    }
    return true;
}

void append_utf8(std::string& out, char32_t code_point) {
    const auto put = [&out](char32_t byte) { out += static_cast<char>(byte); };
    if (code_point < 0x80) {
        put(code_point);
    } else if (code_point < 0x800) {
        put(0xC0 | (code_point >> 6));
        put(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        // U+20AC splits into 2, 02 and 2C, which gives E2 82 AC.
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
