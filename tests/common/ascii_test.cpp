/*
 * Checks, through tables of cases, that folding changes ASCII capitals alone and that the folded
 * comparison also needs equal lengths.
 */
#include "common/ascii.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace zento {
namespace {

TEST(AsciiFold, LowersOnlyAToZ) {
    struct Case {
        std::string_view text;
        std::string_view lowered;
    };
    // "@" (0x40) and "[" (0x5B) lie just outside A to Z, so a range bound that is off by one fails
    // here.
    for (const Case& c : {Case{"ZENTO.EXE", "zento.exe"}, Case{"Cap_Nhat.Exe", "cap_nhat.exe"},
                          Case{"@AZ[", "@az["}, Case{"`az{", "`az{"}, // the neighbours of the ranges stay
                          Case{"CẬP NHẬT", "cẬp nhẬt"},               // non-ASCII letters stay
                          Case{"\xC3\x80\xFF", "\xC3\x80\xFF"}, Case{"", ""}}) {
        EXPECT_EQ(ascii_lowered(c.text), c.lowered) << c.text;
    }
}

TEST(AsciiFold, EqualOnlyWhenSameLengthAndSameFolded) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    // "@" (0x40) and "`" (0x60) differ only in bit 0x20, as "A" and "a" do; a comparison that
    // merely ignored that bit would call them equal.
    for (const Case& c : {Case{"Content-Length", "content-LENGTH", true}, Case{"", "", true},
                          Case{"/OPT/Zento", "/opt/zento", true}, Case{"abc", "abcd", false},
                          Case{"abcd", "abc", false}, Case{"ẬP", "ập", false}, // case of non-ASCII counts
                          Case{"a", "\xC3\xA1", false}, Case{"@", "`", false}}) {
        EXPECT_EQ(equal_ascii_folded(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
}

} // namespace
} // namespace zento
