/*
 * Pins down the text helpers with tables of inputs and exact results: placeholder filling, making
 * untrusted input fit to show, and decimal formatting. The shortening test builds its long inputs
 * in code, since it needs lengths just at, just over and far beyond the limit. Expected values are
 * spelled out, so a change of rounding or of the kept lengths shows up here.
 */
#include "common/text.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace zento {
namespace {

TEST(FillText, FillsPlaceholdersLeftToRight) {
    struct Case {
        std::string filled;
        std::string expected;
    };
    // Only an adjacent {} is a placeholder and doubling does not escape it: in "{{}}" the inner
    // pair is filled and the outer braces stay, giving "{x}".
    for (const Case& c : {
             Case{fill_text("Phiên bản mới: {}", {"2.0"}), "Phiên bản mới: 2.0"},
             Case{fill_text("Đang giải nén... {}/{}", {"3", "8"}), "Đang giải nén... 3/8"},
             Case{fill_text("{} (pid {})", {"zento.exe"}), "zento.exe (pid )"}, // surplus placeholders: empty
             Case{fill_text("Đã tải {} MB", {}), "Đã tải  MB"},
             Case{fill_text("{}", {"a", "b"}), "a"},      // surplus values are dropped
             Case{fill_text("{}{}", {"{}", "b"}), "{}b"}, // a value is never filled itself
             Case{fill_text("{{}}", {"x"}), "{x}"},
             Case{fill_text("{ } { and }{", {"x"}), "{ } { and }{"}, // braces that do not pair stay
             Case{fill_text("", {"x"}), ""},
         }) {
        EXPECT_EQ(c.filled, c.expected);
    }
}

TEST(ShownInput, ReplacesControlCharactersAndIllFormedBytes) {
    struct Case {
        std::string input;
        std::string shown;
    };
    // Only the offending character is replaced: ESC becomes U+FFFD while "[31m" stays as plain
    // text. In "\xff\xc3(" the parenthesis is kept, since it is not part of the broken sequence.
    for (const Case& c : {
             Case{"https://host/p.zip", "https://host/p.zip"},
             Case{std::string("a\0b", 3), "a\uFFFDb"},
             Case{"\x1b[31mred", "\uFFFD[31mred"},
             Case{"line\nbreak\r", "line\uFFFDbreak\uFFFD"}, // a line break could fake a line of its own
             Case{"tab\tstop", "tab\uFFFDstop"},
             Case{"\x01\x1f \x7f~", "\uFFFD\uFFFD \uFFFD~"},
             Case{"\u0080\u009f\u00a0", "\uFFFD\uFFFD\u00a0"}, // C1 controls; no-break space stays
             Case{"Tải về bản cập nhật 日本 😀", "Tải về bản cập nhật 日本 😀"},
             Case{"\xff\xc3(", "\uFFFD\uFFFD("},
             Case{"", ""},
         }) {
        EXPECT_EQ(shown_input(c.input), c.shown) << c.input;
    }
}

TEST(ShownInput, ShortensWhatIsLongerThan2000CodePointsInTheMiddle) {
    // "ệ" is three bytes: lengths count code points, and none is cut apart
    const std::string at_limit = std::string(1000, 'a') + [] {
        std::string text;
        for (int i = 0; i < 1000; ++i) {
            text += "ệ";
        }
        return text;
    }();
    // 1000 one-byte and 1000 three-byte characters make 2000 code points in 4000 bytes, so a limit
    // on bytes would fail here.
    EXPECT_EQ(shown_input(at_limit), at_limit);

    const std::string over = "ệ" + at_limit; // 2001 code points
    // The first 1000 code points and the last 999 are kept around the ellipsis, 2000 in all. Here
    // one "a" and one "ệ" drop out of the middle.
    std::string expected = "ệ" + std::string(999, 'a') + "…";
    for (int i = 0; i < 999; ++i) {
        expected += "ệ";
    }
    EXPECT_EQ(shown_input(over), expected);

    const std::string huge = "https://" + std::string(9 * 1024 * 1024, 'x') + "/end.zip";
    const std::string shown = shown_input(huge);
    // The same split: 8 + 992 characters before the ellipsis, 991 + 8 after it.
    EXPECT_EQ(shown, "https://" + std::string(992, 'x') + "…" + std::string(991, 'x') + "/end.zip");
    EXPECT_EQ(shown.size(), 1999u + std::string_view("…").size());
}

TEST(FixedDecimal, RoundsToTheGivenDigits) {
    struct Case {
        double value;
        int digits;
        std::string expected;
    };
    // 0.25 and 12.5 are exact ties and go to the even digit, 0.2 and 12. 0.35 and -4.05 are stored
    // slightly nearer zero than written, so they give 0.3 and -4.0. 99.96 carries into a new
    // digit, and 1e20 is written without an exponent.
    for (const Case& c : {Case{36.0, 1, "36.0"}, Case{99.96, 1, "100.0"}, Case{0.25, 1, "0.2"},
                          Case{0.35, 1, "0.3"}, Case{12.5, 0, "12"}, Case{1.0 / 3.0, 3, "0.333"},
                          Case{1e20, 1, "100000000000000000000.0"}, Case{-4.05, 1, "-4.0"}}) {
        EXPECT_EQ(fixed_decimal(c.value, c.digits), c.expected) << c.value;
    }
}

} // namespace
} // namespace zento
