/*
 * Checks the storage for secrets: SecretText as a text of fixed capacity, GuardedBytes as memory
 * on pages of its own, and wipe. Moves must hand over the storage and leave the source empty, so
 * that a secret has one holder at a time.
 */
#include "common/guarded_bytes.h"
#include "common/secret_text.h"

#include <algorithm>
#include <cstdint>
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
    // Five characters are held, so this would make one more than CAPACITY. It must be refused
    // without storing a part; the append after the next check fills the text exactly.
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
    // A text that was moved from takes no more characters, unlike one that is merely empty.
    EXPECT_FALSE(from.push_back('x'));
    SecretText other;
    ASSERT_TRUE(other.append("other"));
    other = std::move(to);
    EXPECT_EQ(other.view(), "secret");
}

// The smallest page size of the systems built for: two secrets on one page would be unlocked together.
constexpr std::uintptr_t PAGE = 4096;

// Addresses on one page give the same number: 0x1FFF gives 1 and 0x2000 gives 2.
std::uintptr_t page_of(const void* address) {
    return reinterpret_cast<std::uintptr_t>(address) / PAGE;
}

TEST(GuardedBytes, EachIsZeroedOnPagesOfItsOwnAndAMoveTakesThem) {
    GuardedBytes first(64);
    GuardedBytes second(64);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_TRUE(std::ranges::all_of(first.bytes(), [](std::uint8_t b) { return b == 0; }));
    const auto first_pages = std::pair(page_of(first.data()), page_of(first.data() + first.size() - 1));
    const auto second_pages = std::pair(page_of(second.data()), page_of(second.data() + second.size() - 1));
    // The order of the two blocks in memory is not fixed, so either may come first, but their page
    // ranges must not touch.
    EXPECT_TRUE(first_pages.second < second_pages.first || second_pages.second < first_pages.first);
    const SecretText a;
    const SecretText b;
    EXPECT_NE(page_of(a.view().data()), page_of(b.view().data()));

    first.data()[0] = 7;
    const std::uint8_t* held = first.data();
    GuardedBytes taken = std::move(first);
    // The same address shows that the move copied no bytes to a second place.
    EXPECT_EQ(taken.data(), held);
    EXPECT_EQ(taken.data()[0], 7);
    EXPECT_TRUE(first.empty()); // what a move leaves is the point here
    EXPECT_TRUE(GuardedBytes(0).empty());
}

TEST(SecretText, WipeZeroesEveryByte) {
    std::string bytes = "not zero";
    wipe(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, std::string(8, '\0'));
}

} // namespace
} // namespace zento
