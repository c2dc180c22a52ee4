// UTF-8 <-> UTF-16 at the Win32 calls: well-formed text round-trips, malformed input becomes U+FFFD as the
// lossy UTF-8 decoder reads it.
#include "common/utf8.h"
#include "platform/paths.h"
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
    for (const Case& c : {Case{"a\x80z", L"a\uFFFDz"},       // stray continuation byte
                          Case{"\xC3", L"\uFFFD"},           // cut off
                          Case{"\xE1\xBA", L"\uFFFD"},       // cut off after two of three
                          Case{"\xC3z", L"\uFFFDz"},         // continuation missing
                          Case{"\xC0\xAF", L"\uFFFD\uFFFD"}, // overlong lead
                          Case{"\xFF", L"\uFFFD"}}) {
        EXPECT_EQ(to_utf16(c.utf8), c.utf16);
    }
}

// The UTF-16 conversion decodes with the lossy decoder of the rest of the program: one U+FFFD for each
// maximal subpart, so a path made from such bytes names what the lossy text names.
TEST(Utf16, IllFormedSequencesReadAsTheLossyDecoderReadsThem) {
    struct Case {
        std::string_view what;
        std::string bytes;
        std::string lossy;
        std::wstring utf16;
    };
    const std::wstring three(3, wchar_t(0xFFFD));
    const std::string r3 = "\uFFFD\uFFFD\uFFFD";
    for (const Case& c :
         {Case{"overlong three-byte form", "\xE0\x80\x80", r3, three},
          Case{"overlong, then text", "\xE0\x80\xAFz", r3 + "z", three + L"z"},
          Case{"an encoded surrogate", "\xED\xA0\x80", r3, three},
          Case{"above U+10FFFF", "\xF4\x90\x80\x80", r3 + "\uFFFD", three + wchar_t(0xFFFD)}}) {
        EXPECT_EQ(lossy_utf8(utf8_bytes(c.bytes)), c.lossy) << c.what;
        EXPECT_EQ(to_utf16(c.bytes), c.utf16) << c.what;
        EXPECT_EQ(to_utf8(to_utf16(c.bytes)), c.lossy) << c.what;
        EXPECT_EQ(path_to_utf8(path_from_utf8(c.bytes)), c.lossy) << c.what;
    }
}

TEST(Utf16, ASecretTakesTheSameUtf8AndAllOfItOrNothingMore) {
    SecretText secret;
    const std::wstring text = L"m\u1EADt kh\u1EA9u \U0001F511 " + std::wstring(1, wchar_t(0xD800)) + L"!";
    ASSERT_TRUE(append_secret_utf8(text, secret));
    EXPECT_EQ(secret.view(), to_utf8(text));

    SecretText full;
    ASSERT_TRUE(full.append(std::string(SecretText::CAPACITY - 2, 'p')));
    EXPECT_FALSE(append_secret_utf8(L"\u1EAD", full)); // three bytes where two are left
    EXPECT_EQ(full.size(), SecretText::CAPACITY - 2);
}

TEST(Utf16, FixedFieldEndsAtTheFirstNul) {
    const wchar_t field[] = {L'a', L'b', L'\0', L'c'};
    EXPECT_EQ(until_nul(std::wstring_view(field, 4)), L"ab");
    EXPECT_EQ(until_nul(L"full"), L"full");
}

} // namespace
} // namespace zento::platform::win32
