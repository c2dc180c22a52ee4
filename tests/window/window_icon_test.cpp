#include "window/window_icon.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <span>
#include <vector>

namespace zento {
namespace {

using Bytes = std::vector<unsigned char>;

TEST(WindowIcon, EmbeddedIconIsItsLargestImage) {
    const IconImage icon = window_icon(embedded_icon());
    EXPECT_EQ(icon.width, 256u);
    EXPECT_EQ(icon.height, 256u);
    ASSERT_EQ(icon.rgba.size(), 256u * 256u * 4u);
    EXPECT_EQ(icon.rgba[3], 0);                                // a transparent rounded corner
    EXPECT_EQ(icon.rgba[(128u * 256u + 128u) * 4u + 3u], 255); // an opaque middle
}

// The embedded icon spoilt: no file, a cursor type, no images, its last image cut short.
TEST(WindowIcon, FileThatDoesNotDecodeGivesOneTransparentPixel) {
    const std::span<const unsigned char> good = embedded_icon();
    ASSERT_GT(good.size(), 100u);
    const auto patched = [&](std::size_t at, unsigned char value) {
        Bytes bytes(good.begin(), good.end());
        bytes.at(at) = value;
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes bytes;
    };
    for (const Case& c : std::vector<Case>{
             {"empty", {}},
             {"cursor_type", patched(2, 2)},
             {"no_images", patched(4, 0)},
             {"cut_short", Bytes(good.begin(), good.end() - 30)},
         }) {
        const IconImage icon = window_icon(c.bytes);
        EXPECT_EQ(icon.width, 1u) << c.name;
        EXPECT_EQ(icon.height, 1u) << c.name;
        EXPECT_EQ(icon.rgba, (std::vector<std::uint8_t>{0, 0, 0, 0})) << c.name;
    }
}

} // namespace
} // namespace zento
