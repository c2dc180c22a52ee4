// The progress line's text and the bytes that rewrite it.
#include "release/progress_line.h"

#include <gtest/gtest.h>

namespace zento::release {
namespace {

using std::chrono::duration;

// The rate is the bytes done divided by the seconds, in MB of 1,000,000 bytes, and the time left
// is the remaining bytes divided by that rate, rounded up. 318.2 MB in 6 s gives 53.0 MB/s, and
// the remaining 292.8 MB take 5.5 s, shown as 6 s; 601 MB at 10 MB/s take 60.1 s, shown as 1 min
// 01 s.
TEST(ProgressText, ThePhaseItsCountsTheRateAndTheTimeLeft) {
    struct Case {
        const char* what;
        ProgressState state;
        double seconds;
        std::size_t width;
        const char* text;
    };
    // Width 0 means no cut. At width 30 the text may fill 29 columns: the phase and file counts
    // take 28, so the byte counts no longer fit and no trailing blanks remain.
    for (const Case& c : {
             Case{"scanning", {Phase::Scanning}, 3.0, 0, "scanning"},
             Case{"just begun",
                  {Phase::Compressing, 0, 2043, 0, 611'000'000},
                  0.1,
                  0,
                  "compressing  0/2043 files  0.0/611.0 MB"},
             Case{"a rate, no estimate yet",
                  {Phase::Compressing, 100, 2043, 30'000'000, 611'000'000},
                  0.5,
                  0,
                  "compressing  100/2043 files  30.0/611.0 MB  60.0 MB/s"},
             Case{"seconds left",
                  {Phase::Compressing, 1204, 2043, 318'200'000, 611'000'000},
                  6.0,
                  0,
                  "compressing  1204/2043 files  318.2/611.0 MB  53.0 MB/s  6 s left"},
             Case{"minutes left",
                  {Phase::ReadingBack, 10, 2043, 10'000'000, 611'000'000},
                  1.0,
                  0,
                  "reading back  10/2043 files  10.0/611.0 MB  10.0 MB/s  1 min 01 s left"},
             Case{"under a hundredth done: no estimate",
                  {Phase::Compressing, 1, 2001, 500'000, 60'200'000},
                  5.0,
                  0,
                  "compressing  1/2001 files  0.5/60.2 MB  0.1 MB/s"},
             Case{"signing counts bytes only",
                  {Phase::Signing, 0, 0, 100'000'000, 200'000'000},
                  2.0,
                  0,
                  "signing  100.0/200.0 MB  50.0 MB/s  2 s left"},
             Case{"cut to the terminal's width, its last column free",
                  {Phase::Compressing, 1204, 2043, 318'200'000, 611'000'000},
                  6.0,
                  30,
                  "compressing  1204/2043 files"},
         }) {
        EXPECT_EQ(progress_text(c.state, duration<double>(c.seconds), c.width), c.text) << c.what;
    }
}

// The fourth field is how many columns the text already on the line takes. Sequences ignores it,
// because the escape erases from the cursor to the line's end; CarriageReturn has to overwrite the
// leftover columns with spaces.
TEST(ProgressText, RewritingTheLine) {
    struct Case {
        const char* what;
        platform::LineRewrite rewrite;
        const char* text;
        std::size_t previous;
        const char* bytes;
    };
    using enum platform::LineRewrite;
    // For "signing" over 12 columns, 5 spaces follow its 7 letters, then the text is written again
    // so that the cursor ends right behind it. A longer text covers the old one and needs no
    // padding.
    for (const Case& c : {
             Case{"sequences", Sequences, "signing  1.0/2.0 MB", 40, "\rsigning  1.0/2.0 MB\x1b[K"},
             Case{"sequences clear", Sequences, "", 40, "\r\x1b[K"},
             Case{"longer", CarriageReturn, "reading back", 8, "\rreading back"},
             Case{"shorter", CarriageReturn, "signing", 12, "\rsigning     \rsigning"},
             Case{"cleared", CarriageReturn, "", 5, "\r     \r"},
         }) {
        EXPECT_EQ(rewritten(c.rewrite, c.text, c.previous), c.bytes) << c.what;
    }
}

} // namespace
} // namespace zento::release
