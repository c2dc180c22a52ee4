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

TEST(FixedDecimal, RoundsToTheGivenDigits) {
    struct Case {
        double value;
        int digits;
        std::string expected;
    };
    for (const Case& c : {Case{36.0, 1, "36.0"}, Case{99.96, 1, "100.0"}, Case{0.25, 1, "0.2"},
                          Case{0.35, 1, "0.3"}, Case{12.5, 0, "12"}, Case{1.0 / 3.0, 3, "0.333"},
                          Case{1e20, 1, "100000000000000000000.0"}, Case{-4.05, 1, "-4.0"}}) {
        EXPECT_EQ(fixed_decimal(c.value, c.digits), c.expected) << c.value;
    }
}

} // namespace
} // namespace zento
