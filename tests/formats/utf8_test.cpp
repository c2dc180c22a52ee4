/*
 * Runs fixed byte strings through lossy_utf8 and is_valid_utf8. Each table row is repaired and
 * compared with the expected text, then the repaired text goes back through the validator, so the
 * two functions are also held to each other. A separate test gives the validator raw strings, both
 * well-formed and broken.
 */
#include "formats/utf8.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace zento {
namespace {

std::string lossy(std::string_view bytes) {
    return lossy_utf8({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

struct LossyCase {
    // A view made from a literal ends at the first zero byte, so a case with an embedded NUL would
    // need an explicit length.
    std::string_view input;
    std::string_view expected;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter;
// PrintToString escapes the bytes that are not printable.
void PrintTo(const LossyCase& c, std::ostream* out) {
    *out << testing::PrintToString(std::string(c.input));
}

class LossyUtf8 : public testing::TestWithParam<LossyCase> {};

TEST_P(LossyUtf8, ReplacesEachMaximalSubpart) {
    EXPECT_EQ(lossy(GetParam().input), GetParam().expected);
    EXPECT_TRUE(is_valid_utf8(lossy(GetParam().input)));
}

// U+FFFD in UTF-8, as a macro because only literals join with their neighbours at compile time.
#define R "\xEF\xBF\xBD"
// The last row in pieces: F1 80 80, E1 80 and C2 are cut sequences with one replacement each, 62
// stays, 80 is replaced, 63 stays, 80 and BF are replaced singly, 64 stays.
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
    // Both ends of a range: F4 8F BF BF is U+10FFFF, the highest code point, and C2 80 is U+0080,
    // the lowest that takes two bytes.
    EXPECT_TRUE(is_valid_utf8("\xF4\x8F\xBF\xBF ascii \xC2\x80"));
    // In order: a cut sequence, an overlong slash, the surrogate U+DFFF, a value above U+10FFFF, a
    // byte that UTF-8 never uses, and a stray continuation byte after good text.
    for (std::string_view bad : {"\xC3", "\xC0\xAF", "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xFE", "ok\x80"}) {
        EXPECT_FALSE(is_valid_utf8(bad)) << testing::PrintToString(std::string(bad));
    }
}

} // namespace
} // namespace zento
