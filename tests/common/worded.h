#pragma once
// Tables of worded failures for the tests of a wording: each text made by the code under test beside the
// literal it must be.

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zento::test {

struct Worded {
    std::string name;
    std::string text;
    std::string expected;
};

inline void expect_words(const std::vector<Worded>& cases) {
    for (const Worded& c : cases) {
        EXPECT_EQ(c.text, c.expected) << c.name;
    }
}

} // namespace zento::test
