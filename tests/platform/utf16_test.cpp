// UTF-8 <-> UTF-16 at the Win32 calls: well-formed text round-trips, malformed input becomes U+FFFD.
#include "platform/win32/utf16.h"

#include <gtest/gtest.h>

namespace zento::platform::win32 {
namespace {

TEST(Utf16, WellFormedTextRoundTrips) {
    struct Case {
        std::string utf8;
        std::wstring utf16;
    };
    for (const Case& c : {Case{"", L""}, Case{"zento.exe", L"zento.exe"},
                          Case{"Cập nhật", L"C\u1EADp nh\u1EADt"}, Case{"\xC2\xA9", L"\u00A9"},
                          Case{"\xF0\x9F\x98\x80", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
                          Case{"\xF4\x8F\xBF\xBF", std::wstring{wchar_t(0xDBFF), wchar_t(0xDFFF)}}}) {
        EXPECT_EQ(to_utf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(to_utf8(c.utf16), c.utf8) << c.utf8;
    }
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacters) {
    struct Case {
        std::wstring utf16;
        std::string utf8;
    };
    const wchar_t high = wchar_t(0xD83D);
    const wchar_t low = wchar_t(0xDE00);
    for (const Case& c :
         {Case{{L'a', high, L'b'}, "a\uFFFDb"}, Case{{L'a', low}, "a\uFFFD"}, Case{{high}, "\uFFFD"},
          Case{{low, high}, "\uFFFD\uFFFD"}, Case{{high, high, low}, "\uFFFD\xF0\x9F\x98\x80"}}) {
        EXPECT_EQ(to_utf8(c.utf16), c.utf8) << c.utf8;
    }
}

TEST(Utf16, MalformedUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::wstring utf16;
    };
    for (const Case& c : {Case{"a\x80z", L"a\uFFFDz"},         // stray continuation byte
                          Case{"\xC3", L"\uFFFD"},             // cut off
                          Case{"\xE1\xBA", L"\uFFFD"},         // cut off after two of three
                          Case{"\xC3z", L"\uFFFDz"},           // continuation missing
                          Case{"\xC0\xAF", L"\uFFFD\uFFFD"},   // overlong lead
                          Case{"\xE0\x80\xAF", L"\uFFFD"},     // overlong three-byte form
                          Case{"\xED\xA0\x80", L"\uFFFD"},     // an encoded surrogate
                          Case{"\xF4\x90\x80\x80", L"\uFFFD"}, // above U+10FFFF
                          Case{"\xFF", L"\uFFFD"}}) {
        EXPECT_EQ(to_utf16(c.utf8), c.utf16);
    }
}

TEST(Utf16, FixedFieldEndsAtTheFirstNul) {
    const wchar_t field[] = {L'a', L'b', L'\0', L'c'};
    EXPECT_EQ(until_nul(std::wstring_view(field, 4)), L"ab");
    EXPECT_EQ(until_nul(L"full"), L"full");
}

} // namespace
} // namespace zento::platform::win32
