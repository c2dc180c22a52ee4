/*
 * Checks that le16, le32 and le64 take the byte at the offset as the lowest, at even and odd
 * offsets up to the last that fits.
 */
#include "common/little_endian.h"

#include <array>
#include <gtest/gtest.h>

namespace zento {
namespace {

// The last eight bytes have the top bit set, so sign extension while widening would show.
constexpr std::array<std::uint8_t, 16> BYTES = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                                0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0x80};

TEST(LittleEndian, LowByteFirstAtAnyOffset) {
    EXPECT_EQ(le16(BYTES, 0), 0x0201u);
    EXPECT_EQ(le16(BYTES, 7), 0xFF08u);
    EXPECT_EQ(le16(BYTES, 14), 0x80F9u);
    EXPECT_EQ(le32(BYTES, 0), 0x04030201u);
    EXPECT_EQ(le32(BYTES, 6), 0xFEFF0807u);
    EXPECT_EQ(le32(BYTES, 12), 0x80F9FAFBu);
    EXPECT_EQ(le64(BYTES, 0), 0x0807060504030201u);
    EXPECT_EQ(le64(BYTES, 8), 0x80F9FAFBFCFDFEFFu);
    EXPECT_EQ(le64(BYTES, 5), 0xFBFCFDFEFF080706u);
}

} // namespace
} // namespace zento
