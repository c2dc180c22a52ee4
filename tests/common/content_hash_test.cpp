#include "common/content_hash.h"

#include <gtest/gtest.h>
#include <string_view>
#include <vector>

namespace zento {
namespace {

// Byte i is (7i + 3) mod 251: no period that lines up with the 4 MiB blocks.
std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251);
    }
    return bytes;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ContentHash, BlockHashIsPlainBlake2b256) {
    EXPECT_EQ(to_hex(block_hash(bytes_of("abc"))),
              "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319");
}

// The expected hashes were computed by another implementation of BLAKE2b (Python's hashlib) from the
// definition: BLAKE2b-256(size as 8 bytes little-endian || the hashes of the 4 MiB blocks).
TEST(ContentHash, WholeBuffersHashByTheirBlocks) {
    struct Case {
        std::size_t size;
        std::string_view expected;
    };
    const Case cases[] = {
        {0, "81e47a19e6b29b0a65b9591762ce5143ed30d0261e5d24a3201752506b20f15c"},
        {4 * 1024 * 1024, "bb9483637f7cf12ead005570d7a46dff8a9617c031d644ff853f052222eca19d"},
        {2 * 4 * 1024 * 1024 + 5, "d6cf28286bc6dabbad1fd4f7c9eccb2d6e512daa3ff51672af2ffdac2b5c3fd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(to_hex(content_hash(pattern(c.size))), c.expected);
    }
    EXPECT_EQ(to_hex(content_hash(bytes_of("abc"))),
              "e2e18671483448dead35b1246bd76130d23fca0e61204de498d49387a7140d54");
}

TEST(ContentHash, PiecesAndBlockLeavesGiveTheWholeBuffersHash) {
    const auto content = pattern(2 * HASH_BLOCK_SIZE + 5);
    const ContentHash whole = content_hash(content);
    // Pieces that straddle the block boundaries, one byte pieces at one of them, and one piece.
    for (const std::size_t piece : {std::size_t{1000003}, HASH_BLOCK_SIZE, content.size()}) {
        SCOPED_TRACE(piece);
        ContentHasher hasher;
        for (std::size_t at = 0; at < content.size(); at += piece) {
            hasher.update(std::span(content).subspan(at, std::min(piece, content.size() - at)));
        }
        EXPECT_EQ(hasher.finish(), whole);
    }
    ContentHasher bytewise;
    bytewise.update(std::span(content).first(HASH_BLOCK_SIZE - 2));
    for (std::size_t at = HASH_BLOCK_SIZE - 2; at < HASH_BLOCK_SIZE + 2; ++at) {
        bytewise.update(std::span(content).subspan(at, 1));
    }
    bytewise.update(std::span(content).subspan(HASH_BLOCK_SIZE + 2));
    EXPECT_EQ(bytewise.finish(), whole);
    // The hasher starts again after finish.
    EXPECT_EQ(bytewise.finish(), content_hash({}));

    const std::vector<ContentHash> leaves = {
        block_hash(std::span(content).first(HASH_BLOCK_SIZE)),
        block_hash(std::span(content).subspan(HASH_BLOCK_SIZE, HASH_BLOCK_SIZE)),
        block_hash(std::span(content).subspan(2 * HASH_BLOCK_SIZE))};
    EXPECT_EQ(combine_block_hashes(content.size(), leaves), whole);
    // The size is bound: the same leaves with another size hash otherwise.
    EXPECT_NE(combine_block_hashes(content.size() + 1, leaves), whole);
}

TEST(ContentHash, BlockHasherInPiecesEqualsBlockHash) {
    const auto content = pattern(300000);
    BlockHasher hasher;
    hasher.update(std::span(content).first(1));
    hasher.update(std::span(content).subspan(1));
    EXPECT_EQ(hasher.finish(), block_hash(content));
    EXPECT_EQ(hasher.finish(), block_hash({}));
}

TEST(ContentHash, HexRoundTripsAndRefusesWhatIsNotExactly64HexDigits) {
    const std::string hex = "00ff10ABcdef0123456789abcdef0123456789abcdef0123456789abcdef0189";
    const auto hash = hash_from_hex(hex);
    ASSERT_TRUE(hash);
    EXPECT_EQ((*hash)[0], 0x00);
    EXPECT_EQ((*hash)[1], 0xff);
    EXPECT_EQ((*hash)[3], 0xab);
    EXPECT_EQ(to_hex(*hash), "00ff10abcdef0123456789abcdef0123456789abcdef0123456789abcdef0189");
    for (const std::string_view bad : {
             std::string_view(""),
             std::string_view("00ff10abcdef0123456789abcdef0123456789abcdef0123456789abcdef018"),
             std::string_view("00ff10abcdef0123456789abcdef0123456789abcdef0123456789abcdef01890"),
             std::string_view("00ff10abcdef0123456789abcdef0123456789abcdef0123456789abcdef018g"),
             std::string_view(" 0ff10abcdef0123456789abcdef0123456789abcdef0123456789abcdef0189"),
         }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(hash_from_hex(bad));
    }
}

} // namespace
} // namespace zento
