#include "common/secret_text.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace zento {
namespace {

TEST(SecretText, HoldsUpToItsCapacityAndRefusesWhatDoesNotFitWhole) {
    SecretText text;
    ASSERT_TRUE(text.append("pass"));
    ASSERT_TRUE(text.push_back('!'));
    EXPECT_EQ(text.view(), "pass!");
    EXPECT_FALSE(text.append(std::string(SecretText::CAPACITY - 4, 'x')));
    EXPECT_EQ(text.view(), "pass!");
    ASSERT_TRUE(text.append(std::string(SecretText::CAPACITY - 5, 'x')));
    EXPECT_EQ(text.size(), SecretText::CAPACITY);
    EXPECT_FALSE(text.push_back('y'));
    text.clear();
    EXPECT_TRUE(text.empty());
}

TEST(SecretText, AMoveTakesTheTextAndLeavesNone) {
    SecretText from;
    ASSERT_TRUE(from.append("secret"));
    SecretText to = std::move(from);
    EXPECT_EQ(to.view(), "secret");
    EXPECT_TRUE(from.empty()); // what a move leaves is the point here
    EXPECT_FALSE(from.push_back('x'));
    SecretText other;
    ASSERT_TRUE(other.append("other"));
    other = std::move(to);
    EXPECT_EQ(other.view(), "secret");
}

TEST(SecretText, WipeZeroesEveryByte) {
    std::string bytes = "not zero";
    wipe(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, std::string(8, '\0'));
}

} // namespace
} // namespace zento
