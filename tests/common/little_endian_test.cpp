/*
 * Pins the byte order of the fixed-width readers, the in-place writers and the appenders, each
 * against bytes written out by hand. Reading is checked at odd offsets as well as even ones, so
 * neither alignment nor the byte order of the machine may affect a result.
 */
#include "common/little_endian.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace zento {
namespace {

// The last byte has its top bit set, so a reader that widened bytes as signed numbers would show.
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

TEST(LittleEndian, StoredAtAnOffsetLowByteFirst) {
    std::array<std::uint8_t, 16> bytes{};
    bytes.fill(0xEE);
    store_le16(bytes, 1, 0x0201);
    store_le32(bytes, 3, 0x80F9FAFB);
    store_le64(bytes, 7, 0x0807060504030201);
    // The stores cover offsets 1 to 2, 3 to 6 and 7 to 14, so only the 0xEE at each end survives.
    constexpr std::array<std::uint8_t, 16> expected = {0xEE, 0x01, 0x02, 0xFB, 0xFA, 0xF9, 0x80, 0x01,
                                                       0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xEE};
    EXPECT_EQ(bytes, expected) << "the bytes around each number stay as they were";
}

TEST(LittleEndian, AppendedLowByteFirst) {
    std::vector<std::uint8_t> bytes = {0xEE};
    append_le16(bytes, 0xFF08);
    append_le32(bytes, 0x04030201);
    append_le64(bytes, 0x80F9FAFBFCFDFEFF);
    const std::vector<std::uint8_t> expected = {0xEE, 0x08, 0xFF, 0x01, 0x02, 0x03, 0x04, 0xFF,
                                                0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0x80};
    EXPECT_EQ(bytes, expected);
}

} // namespace
} // namespace zento
