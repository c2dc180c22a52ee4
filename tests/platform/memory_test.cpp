#include "platform/memory.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace zento {
namespace {

constexpr std::size_t CAPACITY = 8 * 1024 * 1024 + 123; // not a whole number of pages
constexpr std::size_t WINDOW = 3 * 1024 * 1024;         // less than the range: the window moves

std::uint8_t pattern_at(std::size_t index) {
    return static_cast<std::uint8_t>(index * 131 + 7);
}

std::size_t first_mismatch(const std::vector<std::uint8_t>& buffer) {
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        if (buffer[i] != pattern_at(i)) {
            return i;
        }
    }
    return buffer.size();
}

// The bytes written before and while the pages are made ready stay as written, to the last one.
TEST(PagePrefault, LeavesEveryByteAsWrittenMeanwhile) {
    std::vector<std::uint8_t> buffer;
    buffer.reserve(CAPACITY);
    for (std::size_t i = 0; i < 1'000'001; ++i) {
        buffer.push_back(pattern_at(i));
    }
    {
        platform::PagePrefault prefault(std::span<std::uint8_t>(buffer.data(), buffer.capacity()), WINDOW);
        while (buffer.size() < buffer.capacity()) {
            buffer.push_back(pattern_at(buffer.size()));
            if (buffer.size() % 4096 == 0 || buffer.size() == buffer.capacity()) {
                prefault.advance(buffer.data() + buffer.size());
            }
        }
        prefault.advance(buffer.data() - 1);                     // outside: ignored
        prefault.advance(buffer.data() + buffer.capacity() + 1); // outside: ignored
    }
    EXPECT_EQ(buffer.capacity(), CAPACITY);
    EXPECT_EQ(first_mismatch(buffer), buffer.size());
}

// Stopped at once, moved, replaced: each ends its work without touching the bytes.
TEST(PagePrefault, EndsWhenStoppedEarlyOrReplaced) {
    std::vector<std::uint8_t> buffer;
    buffer.reserve(CAPACITY);
    const std::span<std::uint8_t> all(buffer.data(), buffer.capacity());
    { const platform::PagePrefault stopped_at_once(all, WINDOW); }
    platform::PagePrefault moved(all, WINDOW);
    platform::PagePrefault target(std::move(moved));
    target.advance(all.data() + all.size());
    target = platform::PagePrefault(all.subspan(1), all.size());
    target = platform::PagePrefault();
    while (buffer.size() < buffer.capacity()) {
        buffer.push_back(pattern_at(buffer.size()));
    }
    EXPECT_EQ(first_mismatch(buffer), buffer.size());
}

TEST(PagePrefault, RangesWithoutAWholePageAreLeftAlone) {
    std::vector<std::uint8_t> bytes(100, 9);
    { const platform::PagePrefault empty(std::span<std::uint8_t>{}, WINDOW); }
    { const platform::PagePrefault small(std::span<std::uint8_t>(bytes).subspan(1, 98), WINDOW); }
    { const platform::PagePrefault no_window(std::span<std::uint8_t>(bytes), 0); }
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(100, 9));
}

} // namespace
} // namespace zento
