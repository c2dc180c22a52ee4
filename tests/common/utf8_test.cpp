/*
 * Tests UTF-8 decoding, validation, lossy conversion and encoding against one another. The lossy
 * cases fix how many replacement characters each kind of damage yields, and the decoder cases fix
 * the matching lengths to skip. The last test encodes and decodes the whole Unicode range, so the
 * encoder and decoder are checked at each length boundary.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace zento {
namespace {

std::string lossy(std::string_view bytes) {
    return lossy_utf8(utf8_bytes(bytes));
}

struct LossyCase {
    std::string_view input;
    std::string_view expected;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name a failing case;
// PrintToString escapes bytes that could not be shown.
void PrintTo(const LossyCase& c, std::ostream* out) {
    *out << testing::PrintToString(std::string(c.input));
}

class LossyUtf8 : public testing::TestWithParam<LossyCase> {};

TEST_P(LossyUtf8, ReplacesEachMaximalSubpart) {
    EXPECT_EQ(lossy(GetParam().input), GetParam().expected);
    // Holds whatever the expected text says: the output of a lossy conversion has to be well
    // formed itself.
    EXPECT_TRUE(is_valid_utf8(lossy(GetParam().input)));
}

// The three bytes of U+FFFD, as a macro so that it joins neighbouring literals at compile time.
#define R "\xEF\xBF\xBD"
// A \x escape takes all hex digits that follow, so "a\xFF" and "b" are separate literals;
// "\xE6\x97z" needs no split, as z is not a hex digit. In the last case F1 80 80, E1 80 and C2 are
// three cut sequences and give one replacement each, while the lone continuation bytes after b and
// c give one per byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, LossyUtf8,
    testing::Values(LossyCase{"", ""}, LossyCase{"plain {\"a\":1}", "plain {\"a\":1}"},
                    LossyCase{"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"},
                    LossyCase{"\xEF\xBB\xBF{}", "\xEF\xBB\xBF{}"}, // a BOM is a valid character
                    LossyCase{"a\xFF"
                              "b",
                              "a" R "b"},                   // never a lead byte
                    LossyCase{"\x80\xBF", R R},             // lone continuation bytes
                    LossyCase{"\xC3", R},                   // cut at the end
                    LossyCase{"\xE6\x97", R},               // one replacement for the subpart
                    LossyCase{"\xE6\x97z", R "z"},          // the breaking byte is kept
                    LossyCase{"\xF0\x9F\x98", R},           //
                    LossyCase{"\xC0\x80", R R},             // overlong: C0 never leads
                    LossyCase{"\xE0\x80\x80", R R R},       // overlong three-byte form
                    LossyCase{"\xED\xA0\x80", R R R},       // a surrogate
                    LossyCase{"\xF4\x90\x80\x80", R R R R}, // above U+10FFFF
                    LossyCase{"\xF5\x80", R R},             //
                    LossyCase{"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                              "a" R R R "b" R "c" R R "d"}));
#undef R

TEST(IsValidUtf8, AcceptsWellFormedAndRejectsEachFault) {
    EXPECT_TRUE(is_valid_utf8(""));
    // The highest code point, U+10FFFF, and the lowest two-byte one, U+0080.
    EXPECT_TRUE(is_valid_utf8("\xF4\x8F\xBF\xBF ascii \xC2\x80"));
    // In order: a cut sequence, an overlong slash, the surrogate U+DFFF, a value above U+10FFFF, a
    // byte that never occurs in UTF-8, and a stray continuation byte.
    for (std::string_view bad : {"\xC3", "\xC0\xAF", "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xFE", "ok\x80"}) {
        EXPECT_FALSE(is_valid_utf8(bad)) << testing::PrintToString(std::string(bad));
    }
}

TEST(DecodeUtf8, ReadsOneSequenceFromTheFront) {
    struct Case {
        std::string_view bytes;
        char32_t code_point;
        std::size_t length;
        bool valid;
    };
    // For ill-formed input, length is how many bytes one replacement stands for. E1 BA is a good
    // start that breaks off, so 2; after E0 the byte 80 is already not allowed, so only the lead
    // counts, 1.
    for (const Case& c : {Case{"A", U'A', 1, true}, Case{"\xC2\xA9rest", 0xA9, 2, true},
                          Case{"\xE1\xBA\xAD", 0x1EAD, 3, true}, Case{"\xF0\x9F\x98\x80", 0x1F600, 4, true},
                          Case{"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
                          Case{"\xEF\xBF\xBD", 0xFFFD, 3, true}, // U+FFFD itself is well formed
                          Case{"\x80", 0xFFFD, 1, false}, Case{"\xE1\xBA", 0xFFFD, 2, false},
                          Case{"\xE1\xBAz", 0xFFFD, 2, false}, Case{"\xE0\x80\x80", 0xFFFD, 1, false},
                          Case{"\xED\xA0\x80", 0xFFFD, 1, false}, Case{"\xF4\x90\x80\x80", 0xFFFD, 1, false},
                          Case{"\xF0\x9F\x98", 0xFFFD, 3, false}, Case{"\xFF", 0xFFFD, 1, false}}) {
        const Utf8Sequence sequence = decode_utf8(utf8_bytes(c.bytes));
        EXPECT_EQ(sequence.code_point, c.code_point) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(sequence.length, c.length) << testing::PrintToString(std::string(c.bytes));
        // Needed besides the code point, because a real U+FFFD in the input decodes to the same
        // value as an error.
        EXPECT_EQ(sequence.valid, c.valid) << testing::PrintToString(std::string(c.bytes));
    }
}

TEST(AppendUtf8, EveryScalarValueDecodesBack) {
    std::size_t mismatches = 0;
    for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
        // Surrogates are not scalar values and have no well-formed UTF-8 encoding.
        if (code_point >= 0xD800 && code_point <= 0xDFFF) {
            continue;
        }
        std::string encoded;
        append_utf8(encoded, code_point);
        // The length grows at 0x80, 0x800 and 0x10000: U+07FF takes two bytes, U+0800 three.
        const std::size_t expected_length = code_point < 0x80      ? 1
                                            : code_point < 0x800   ? 2
                                            : code_point < 0x10000 ? 3
                                                                   : 4;
        const Utf8Sequence sequence = decode_utf8(utf8_bytes(encoded));
        if (sequence.code_point != code_point || !sequence.valid || sequence.length != expected_length ||
            encoded.size() != expected_length) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(code_point);
            // Stops after ten failures, as a broken encoder could otherwise report over a million.
            if (++mismatches == 10) {
                return;
            }
        }
    }
}

} // namespace
} // namespace zento
