/*
 * Tests that cuts depend on the content and not on how it is fed, that chunk sizes keep their
 * limits, and that an edit disturbs only nearby chunks. Cuts are compared with a fixed list, and
 * those of a Chunker fed in pieces with chunk_lengths over the whole. Two helpers turn chunk
 * lengths into offsets and hashes to measure how much of a changed content is new.
 */
#include "common/content_hash.h"
#include "common/test_bytes.h"
#include "formats/content_chunks.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <set>

namespace zento::chunks {
namespace {

std::vector<std::uint8_t> noise_bytes(std::size_t size, std::uint32_t seed) {
    const std::string text = test::noise(size, seed);
    return {text.begin(), text.end()};
}

constexpr ChunkParameters SMALL{1024, 4096, 16384};

// The cuts of a second implementation of the same rule (a short Python program: the gear table from
// splitmix64 seeded 0x676561722d636463, hashing from 64 bytes before the minimum, 14 top bits before the
// average and 10 after), for the test noise of 200000 bytes from seed 7.
TEST(ContentChunks, CutsWhereAnIndependentImplementationCuts) {
    // The 43 lengths add up to the 200000 input bytes, the last one ending where the input ends. A
    // change to the cutting rule or to the noise generator makes this list invalid.
    const std::vector<std::uint64_t> expected = {
        5244, 5086, 8289, 4082, 3621, 4113, 5121, 4511, 5322, 1412, 3440, 4414, 4752, 5282, 4174,
        3464, 5926, 5497, 4736, 4848, 4273, 3490, 4186, 5670, 5624, 5540, 4715, 5579, 4204, 4412,
        1852, 5112, 5511, 4484, 5215, 1718, 7501, 2960, 4387, 4903, 6622, 5452, 3256};
    EXPECT_EQ(chunk_lengths(noise_bytes(200000, 7), SMALL), expected);
}

TEST(ContentChunks, PiecesOfAnySizeCutAsTheWhole) {
    const auto content = noise_bytes(3 * 1024 * 1024 + 17, 11);
    const auto whole = chunk_lengths(content);
    // One byte at a time is the smallest feed. The other two sizes do not divide the content, so
    // the last piece is short: 3145745 bytes in pieces of 1048577 leave 14.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4095}, std::size_t{1024 * 1024 + 1}}) {
        SCOPED_TRACE(piece);
        Chunker chunker;
        std::vector<std::uint64_t> lengths;
        std::uint64_t fed = 0;
        for (std::size_t at = 0; at < content.size(); at += piece) {
            const auto part = std::span(content).subspan(at, std::min(piece, content.size() - at));
            chunker.feed(part, lengths);
            fed += part.size();
            // After each feed, the bytes in finished chunks and the pending ones must add up to
            // the bytes fed, so none is lost or counted twice.
            EXPECT_EQ(std::accumulate(lengths.begin(), lengths.end(), std::uint64_t{0}) + chunker.pending(),
                      fed);
        }
        // finish gives the length of the chunk still open at the end; without it lengths would
        // miss the tail that whole includes.
        lengths.push_back(chunker.finish());
        EXPECT_EQ(lengths, whole);
        EXPECT_EQ(chunker.pending(), 0u);
    }
}

TEST(ContentChunks, SizesStayWithinTheBoundsAndNearTheAverage) {
    struct Case {
        std::string_view what;
        std::vector<std::uint8_t> content;
    };
    const Case cases[] = {
        {"noise", noise_bytes(40 * 1024 * 1024, 3)},
        // Bytes that never make the hash's top bits zero cut at the maximum.
        {"zeros", std::vector<std::uint8_t>(10 * 1024 * 1024 + 5, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lengths = chunk_lengths(c.content);
        ASSERT_FALSE(lengths.empty());
        EXPECT_EQ(std::accumulate(lengths.begin(), lengths.end(), std::uint64_t{0}), c.content.size());
        // The last chunk is left out of the minimum check because the content may end before a
        // chunk reaches it.
        for (std::size_t i = 0; i + 1 < lengths.size(); ++i) {
            EXPECT_GE(lengths[i], CHUNKING.min);
            EXPECT_LE(lengths[i], CHUNKING.max);
        }
        EXPECT_GT(lengths.back(), 0u);
        EXPECT_LE(lengths.back(), CHUNKING.max);
    }
    const auto noise = chunk_lengths(cases[0].content);
    const double mean = 40.0 * 1024 * 1024 / static_cast<double>(noise.size());
    EXPECT_GT(mean, 0.7 * CHUNKING.average);
    EXPECT_LT(mean, 1.5 * CHUNKING.average);
    EXPECT_EQ(chunk_lengths(cases[1].content).front(), CHUNKING.max);
    EXPECT_TRUE(chunk_lengths({}).empty());
}

// The chunks' hashes, as the index records them.
std::multiset<ContentHash> chunk_hashes(std::span<const std::uint8_t> content) {
    std::multiset<ContentHash> hashes;
    // chunk_lengths gives sizes only, so at carries the running offset: lengths 5 and 7 would mean
    // bytes 0 to 4 and 5 to 11.
    std::uint64_t at = 0;
    for (const std::uint64_t length : chunk_lengths(content)) {
        hashes.insert(block_hash(content.subspan(at, length)));
        at += length;
    }
    return hashes;
}

// What an update would fetch: the bytes of the new content's chunks that the old content lacks.
std::uint64_t new_chunk_bytes(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after) {
    const auto known = chunk_hashes(before);
    std::uint64_t bytes = 0;
    std::uint64_t at = 0;
    for (const std::uint64_t length : chunk_lengths(after)) {
        // known is not extended with chunks of after, so a new chunk that occurs twice is counted
        // twice.
        bytes += known.contains(block_hash(after.subspan(at, length))) ? 0 : length;
        at += length;
    }
    return bytes;
}

TEST(ContentChunks, AnEditInTheMiddleChangesOnlyTheChunksAroundIt) {
    const auto before = noise_bytes(48 * 1024 * 1024, 5);
    const auto inserted = noise_bytes(1024 * 1024, 6);
    // This is 24 MiB + 12345 = 25178169, so the edit does not fall on a round offset.
    const auto middle = static_cast<std::ptrdiff_t>(before.size() / 2 + 12345);
    struct Case {
        std::string_view what;
        std::vector<std::uint8_t> after;
        std::uint64_t most; // the edit's own bytes and a few chunks around it
    };
    std::vector<std::uint8_t> insertion(before.begin(), before.begin() + middle);
    insertion.insert(insertion.end(), inserted.begin(), inserted.end());
    insertion.insert(insertion.end(), before.begin() + middle, before.end());
    std::vector<std::uint8_t> removal = before;
    removal.erase(removal.begin() + middle, removal.begin() + middle + 100000);
    std::vector<std::uint8_t> flipped = before;
    // XOR with a nonzero value is sure to change the byte, whatever the noise put there.
    flipped[static_cast<std::size_t>(middle)] ^= 0x5a;
    const Case cases[] = {
        {"1 MiB inserted", std::move(insertion), 1024 * 1024 + 2 * CHUNKING.max},
        {"100000 bytes removed", std::move(removal), 2 * CHUNKING.max},
        {"one byte changed", std::move(flipped), 2 * CHUNKING.max},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LE(new_chunk_bytes(before, c.after), c.most);
        // The upper limit alone would also pass if the edit went unnoticed and no chunk counted as
        // new.
        EXPECT_GT(new_chunk_bytes(before, c.after), 0u);
    }
}

TEST(ContentChunks, UsableParameters) {
    EXPECT_TRUE(usable(CHUNKING));
    EXPECT_TRUE(usable(SMALL));
    // In order: a minimum of only 64, a minimum above the average, a maximum below the average, an
    // average that is not a power of two, and all zeros.
    for (const ChunkParameters bad :
         {ChunkParameters{64, 4096, 16384}, ChunkParameters{8192, 4096, 16384},
          ChunkParameters{1024, 4096, 2048}, ChunkParameters{1024, 5000, 16384}, ChunkParameters{0, 0, 0}}) {
        EXPECT_FALSE(usable(bad)) << bad.min << " " << bad.average << " " << bad.max;
    }
}

} // namespace
} // namespace zento::chunks
