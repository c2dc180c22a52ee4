// The inflater against zlib: streams that zlib's deflate writes with every level, strategy and window, and
// hand-made streams that zlib refuses, inflated by both and compared byte for byte.
#include "formats/inflater.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace zento::zip {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Sample {
    const char* name;
    Bytes data;
};

Bytes random_bytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

// Words drawn from a small vocabulary with a skewed choice, as prose or source text would repeat them.
Bytes text_bytes(std::size_t size, std::uint32_t seed) {
    static const char* const words[] = {"the ",    "update ", "package ", "of ",     "Zento ",    "file\n",
                                        "window ", "and ",    "extract ", "status ", "progress ", "{}\n",
                                        "void ",   "int ",    "return ",  "0;\n",    "\t",        "data "};
    std::mt19937 random(seed);
    std::geometric_distribution<std::size_t> pick(0.2);
    Bytes bytes;
    while (bytes.size() < size) {
        const std::string word = words[pick(random) % std::size(words)];
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    bytes.resize(size);
    return bytes;
}

// Runs of one byte and short periods (matches at distances 1 to 16), then a random block repeated far back.
Bytes runs_bytes() {
    Bytes bytes(70000, 'a');
    for (std::size_t period = 2; period <= 16; ++period) {
        for (std::size_t i = 0; i < 3000; ++i) {
            bytes.push_back(static_cast<std::uint8_t>('A' + i % period));
        }
    }
    const Bytes block = random_bytes(30000, 7);
    for (int copy = 0; copy < 4; ++copy) {
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    return bytes;
}

Bytes mixed_bytes() {
    Bytes bytes = text_bytes(100000, 3);
    const Bytes noise = random_bytes(50000, 4);
    bytes.insert(bytes.end(), noise.begin(), noise.end());
    bytes.insert(bytes.end(), 40000, 0);
    const Bytes more = text_bytes(60000, 5);
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

const std::vector<Sample>& samples() {
    static const std::vector<Sample> all = {
        {"empty", {}},
        {"one byte", {'x'}},
        {"random", random_bytes(200000, 1)},
        {"text", text_bytes(300000, 2)},
        {"runs", runs_bytes()},
        {"mixed", mixed_bytes()},
    };
    return all;
}

// Raw Deflate of data; the input is fed in pieces of `piece` bytes, with `flush` after each piece.
Bytes zlib_deflate(const Bytes& data, int level, int window_bits, int mem_level, int strategy,
                   std::size_t piece = 0, int flush = Z_NO_FLUSH) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -window_bits, mem_level, strategy), Z_OK);
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 1024 + data.size() / 8);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    std::size_t at = 0;
    int result = Z_OK;
    do {
        const std::size_t count = piece == 0 ? data.size() - at : std::min(piece, data.size() - at);
        stream.next_in = const_cast<Bytef*>(data.data() + at);
        stream.avail_in = static_cast<uInt>(count);
        at += count;
        result = deflate(&stream, at == data.size() ? Z_FINISH : flush);
        EXPECT_EQ(stream.avail_in, 0u);
    } while (result == Z_OK && at < data.size());
    EXPECT_EQ(result, Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

struct Outcome {
    Bytes data;
    bool ok = false;
};

Outcome zlib_inflate(const Bytes& stream_bytes) {
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, -MAX_WBITS), Z_OK);
    stream.next_in = const_cast<Bytef*>(stream_bytes.data());
    stream.avail_in = static_cast<uInt>(stream_bytes.size());
    Outcome outcome;
    Bytes chunk(65536);
    int result = Z_OK;
    do {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        result = inflate(&stream, Z_NO_FLUSH);
        outcome.data.insert(outcome.data.end(), chunk.data(), stream.next_out);
    } while (result == Z_OK && stream.avail_out == 0);
    outcome.ok = result == Z_STREAM_END;
    inflateEnd(&stream);
    return outcome;
}

Outcome our_inflate(const Bytes& stream_bytes, std::size_t chunk_size,
                    InflateFormat format = InflateFormat::Deflate) {
    Inflater inflater(stream_bytes, format);
    Outcome outcome;
    Bytes chunk(chunk_size);
    for (;;) {
        const auto count = inflater.read(chunk);
        if (!count) {
            return outcome;
        }
        if (*count == 0) {
            outcome.ok = true;
            return outcome;
        }
        outcome.data.insert(outcome.data.end(), chunk.begin(), chunk.begin() + static_cast<long>(*count));
    }
}

// The counts that the reads of a whole stream return, up to the final 0.
std::vector<std::size_t> read_counts(const Bytes& stream_bytes, std::size_t chunk_size) {
    Inflater inflater(stream_bytes, InflateFormat::Deflate);
    std::vector<std::size_t> counts;
    Bytes chunk(chunk_size);
    for (;;) {
        const auto count = inflater.read(chunk);
        if (!count) {
            ADD_FAILURE() << to_string(count.error());
            return counts;
        }
        counts.push_back(*count);
        if (*count == 0) {
            return counts;
        }
    }
}

void expect_inflates_to(const Bytes& compressed, const Bytes& original,
                        std::initializer_list<std::size_t> chunk_sizes = {8192}) {
    ASSERT_TRUE(zlib_inflate(compressed).data == original) << "zlib does not read its own stream back";
    for (const std::size_t chunk_size : chunk_sizes) {
        const Outcome ours = our_inflate(compressed, chunk_size);
        EXPECT_TRUE(ours.ok) << "chunks of " << chunk_size;
        EXPECT_TRUE(ours.data == original) << "chunks of " << chunk_size << ": " << ours.data.size() << " of "
                                           << original.size() << " bytes";
    }
}

TEST(Inflater, ReadsWhatZlibWritesAtEveryLevelAndStrategy) {
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const Sample& sample : samples()) {
        for (int level = 0; level <= 9; ++level) {
            for (const int strategy : strategies) {
                SCOPED_TRACE(std::string(sample.name) + ", level " + std::to_string(level) + ", strategy " +
                             std::to_string(strategy));
                expect_inflates_to(zlib_deflate(sample.data, level, MAX_WBITS, 8, strategy), sample.data);
            }
        }
    }
}

TEST(Inflater, ReadsSmallWindowsMemoryLevelsFlushesAndOddChunkSizes) {
    for (const Sample& sample : samples()) {
        for (const int window_bits : {9, 12, 15}) {
            for (const int mem_level : {1, 9}) {
                SCOPED_TRACE(std::string(sample.name) + ", window " + std::to_string(window_bits) +
                             ", memory " + std::to_string(mem_level));
                expect_inflates_to(zlib_deflate(sample.data, 6, window_bits, mem_level, Z_DEFAULT_STRATEGY),
                                   sample.data);
            }
        }
        for (const int flush : {Z_SYNC_FLUSH, Z_FULL_FLUSH, Z_PARTIAL_FLUSH, Z_BLOCK}) {
            SCOPED_TRACE(std::string(sample.name) + ", flush " + std::to_string(flush));
            // Flushes put empty stored blocks (or empty fixed blocks) between the pieces.
            expect_inflates_to(zlib_deflate(sample.data, 6, MAX_WBITS, 8, Z_DEFAULT_STRATEGY, 1000, flush),
                               sample.data, {1, 7, 8192, std::size_t{1} << 20});
        }
    }
}

// Whole buffers keep the writes of an extraction aligned: only the last read before the end is short,
// also where blocks end (flushes) or the window is compacted.
TEST(Inflater, FillsEveryBufferUntilTheStreamEnds) {
    for (const Sample& sample : samples()) {
        for (const int level : {0, 1, 9}) {
            const Bytes stream =
                zlib_deflate(sample.data, level, MAX_WBITS, 8, Z_DEFAULT_STRATEGY, 3000, Z_FULL_FLUSH);
            for (const std::size_t chunk_size : {std::size_t{7}, std::size_t{8192}, std::size_t{100000}}) {
                SCOPED_TRACE(std::string(sample.name) + ", level " + std::to_string(level) + ", chunks of " +
                             std::to_string(chunk_size));
                const auto counts = read_counts(stream, chunk_size);
                ASSERT_FALSE(counts.empty());
                const std::size_t whole = sample.data.size() / chunk_size;
                const std::size_t rest = sample.data.size() % chunk_size;
                std::vector<std::size_t> expected(whole, chunk_size);
                if (rest > 0) {
                    expected.push_back(rest);
                }
                expected.push_back(0);
                EXPECT_EQ(counts, expected);
            }
        }
    }
}

TEST(Inflater, ReadsTheZlibFormatOfCompress2WithoutItsWrapper) {
    for (const Sample& sample : samples()) {
        for (int level = 0; level <= 9; ++level) {
            SCOPED_TRACE(std::string(sample.name) + ", level " + std::to_string(level));
            uLongf size = compressBound(static_cast<uLong>(sample.data.size()));
            Bytes wrapped(size);
            ASSERT_EQ(compress2(wrapped.data(), &size, sample.data.data(),
                                static_cast<uLong>(sample.data.size()), level),
                      Z_OK);
            // Two header bytes before the Deflate data, four checksum bytes after it.
            const Bytes raw(wrapped.begin() + 2, wrapped.begin() + static_cast<long>(size) - 4);
            expect_inflates_to(raw, sample.data);
        }
    }
}

TEST(Inflater, FailsOnEveryCutOfAStreamAsZlibDoesAndDeliversOnlyTrueBytes) {
    const Bytes original = mixed_bytes();
    for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
        for (const int level : {0, 6}) {
            const Bytes whole = zlib_deflate(original, level, MAX_WBITS, 8, strategy, 70000, Z_FULL_FLUSH);
            for (std::size_t cut = 0; cut < whole.size(); cut += 1 + cut / 16) {
                SCOPED_TRACE("level " + std::to_string(level) + ", strategy " + std::to_string(strategy) +
                             ", cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
                const Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
                ASSERT_FALSE(zlib_inflate(part).ok);
                const Outcome ours = our_inflate(part, 8192);
                EXPECT_FALSE(ours.ok);
                EXPECT_TRUE(ours.data.size() <= original.size() &&
                            std::equal(ours.data.begin(), ours.data.end(), original.begin()));
            }
        }
    }
}

// Streams from the bit level up; each value is written with its bit count, low bits first.
class BitWriter {
public:
    BitWriter& put(std::uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            bits_ |= ((value >> i) & 1u) << used_;
            if (++used_ == 8) {
                bytes_.push_back(static_cast<std::uint8_t>(bits_));
                bits_ = 0;
                used_ = 0;
            }
        }
        return *this;
    }
    Bytes bytes() const {
        Bytes all = bytes_;
        if (used_ > 0) {
            all.push_back(static_cast<std::uint8_t>(bits_));
        }
        return all;
    }

private:
    Bytes bytes_;
    std::uint32_t bits_ = 0;
    unsigned used_ = 0;
};

// The canonical Huffman codes of the given lengths.
std::vector<std::uint32_t> canonical_codes(const std::vector<unsigned>& lengths) {
    std::vector<std::uint32_t> count(16), next(16), codes(lengths.size());
    for (const unsigned length : lengths) {
        ++count[length];
    }
    count[0] = 0;
    for (unsigned length = 1; length < 16; ++length) {
        next[length] = (next[length - 1] + count[length - 1]) << 1;
    }
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        if (lengths[symbol] != 0) {
            codes[symbol] = next[lengths[symbol]]++;
        }
    }
    return codes;
}

// A code of the body of a block, with the extra bits that follow it.
struct BodyCode {
    std::uint32_t symbol;
    bool distance = false;
    std::uint32_t extra = 0;
    unsigned extra_bits = 0;
};

// One final dynamic block, its code lengths sent as plain lengths; by default it holds the literal 'A' and
// the end.
struct DynamicBlock {
    std::vector<unsigned> precode; // lengths of the 19 code-length symbols, by symbol
    std::vector<unsigned> litlen;  // at least 257 lengths
    std::vector<unsigned> dist;    // 1 to 32 lengths
    std::vector<BodyCode> body = {{'A'}, {256}};

    Bytes stream() const {
        static constexpr unsigned order[] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                             11, 4,  12, 3, 13, 2, 14, 1, 15};
        BitWriter out;
        out.put(1, 1).put(2, 2).put(static_cast<std::uint32_t>(litlen.size() - 257), 5);
        out.put(static_cast<std::uint32_t>(dist.size() - 1), 5).put(19 - 4, 4);
        for (const unsigned symbol : order) {
            out.put(precode[symbol], 3);
        }
        const auto precode_codes = canonical_codes(precode);
        const auto put_code = [&out](std::uint32_t code, unsigned length) {
            for (unsigned bit = length; bit-- > 0;) {
                out.put(code >> bit, 1);
            }
        };
        for (const auto* lengths : {&litlen, &dist}) {
            for (const unsigned length : *lengths) {
                put_code(precode_codes[length], precode[length]);
            }
        }
        const auto litlen_codes = canonical_codes(litlen);
        const auto dist_codes = canonical_codes(dist);
        for (const BodyCode& code : body) {
            if (code.distance) {
                put_code(dist_codes[code.symbol], dist[code.symbol]);
            } else {
                put_code(litlen_codes[code.symbol], litlen[code.symbol]);
            }
            out.put(code.extra, code.extra_bits);
        }
        return out.bytes();
    }
};

TEST(Inflater, RefusesTheCodesThatZlibRefusesAndTakesTheIncompleteOnesItTakes) {
    std::vector<unsigned> plain_precode(19, 4); // lengths 0 to 15 at four bits each: complete
    plain_precode[16] = plain_precode[17] = plain_precode[18] = 0;
    std::vector<unsigned> two_literals(257, 0); // 'A' and the end at one bit each: complete
    two_literals['A'] = two_literals[256] = 1;

    auto incomplete_precode = plain_precode;
    incomplete_precode[15] = 0;
    auto incomplete_litlen = two_literals;
    incomplete_litlen['A'] = incomplete_litlen[256] = 2;

    std::vector<unsigned> thirty_distances(30, 5); // 28 of five bits and 2 of four: complete
    thirty_distances[0] = thirty_distances[1] = 4;

    struct Case {
        const char* name;
        DynamicBlock block;
        bool readable;
    };
    const std::vector<Case> cases = {
        {"complete codes", {plain_precode, two_literals, thirty_distances}, true},
        {"a single distance code of one bit", {plain_precode, two_literals, {1}}, true},
        {"no distance code", {plain_precode, two_literals, {0}}, true},
        {"32 distance codes", {plain_precode, two_literals, std::vector<unsigned>(32, 5)}, false},
        {"incomplete code-length code", {incomplete_precode, two_literals, {1}}, false},
        {"incomplete literal/length code", {plain_precode, incomplete_litlen, {1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = c.block.stream();
        const Outcome reference = zlib_inflate(stream);
        ASSERT_EQ(reference.ok, c.readable);
        const Outcome ours = our_inflate(stream, 8192);
        EXPECT_EQ(ours.ok, c.readable);
        if (c.readable) {
            EXPECT_TRUE(ours.data == Bytes{'A'});
        }
    }
}

// Deflate64's length code 285 carries 16 extra bits: at 15 bits itself, after two literals of 11 bits or two
// of 14 and 15, it takes the most bits that a length can take. Literals of 3 bits before them shift the
// stream through every bit alignment.
TEST(Inflater, ReadsDeflate64LongestLengthsAfterLongLiteralsAtEveryAlignment) {
    std::vector<unsigned> plain_precode(19, 4);
    plain_precode[16] = plain_precode[17] = plain_precode[18] = 0;
    // The end at one bit, 'a' to 'm' at 2 to 14 bits, 'n' and 285 at 15: a complete code.
    std::vector<unsigned> litlen(286, 0);
    litlen[256] = 1;
    for (unsigned length = 2; length <= 14; ++length) {
        litlen['a' + length - 2] = length;
    }
    litlen['n'] = litlen[285] = 15;
    DynamicBlock block{plain_precode, litlen, {1}, {}};
    Bytes expected;
    for (std::uint32_t shift = 0; shift < 8; ++shift) {
        const std::uint32_t extra = 40000 + shift * 3001; // length 3 + extra, at distance 1
        for (std::uint32_t i = 0; i < shift; ++i) {
            block.body.push_back({'b'});
            expected.push_back('b');
        }
        for (const auto& [first, second] : {std::pair<std::uint8_t, std::uint8_t>{'j', 'j'}, {'m', 'n'}}) {
            block.body.insert(block.body.end(), {{first}, {second}, {285, false, extra, 16}, {0, true}});
            expected.insert(expected.end(), {first, second});
            expected.insert(expected.end(), 3 + extra, second);
        }
    }
    block.body.push_back({256});
    const Outcome ours = our_inflate(block.stream(), 8192, InflateFormat::Deflate64);
    EXPECT_TRUE(ours.ok);
    EXPECT_EQ(ours.data.size(), expected.size());
    EXPECT_TRUE(ours.data == expected);
}

// Distance codes longer than the primary table's bits, in two sub-tables: 111111100 and 111111101 in one,
// 111111110, 1111111110 and 1111111111 (codes of two lengths) in the other. Every code is used at the
// smallest and the largest of its extra values, after 64 literals of history.
TEST(Inflater, ReadsDistanceCodesSpreadOverSeveralSubTables) {
    std::vector<unsigned> plain_precode(19, 4);
    plain_precode[16] = plain_precode[17] = plain_precode[18] = 0;
    std::vector<unsigned> litlen(258, 9); // the literals at 9 bits, the end and length 3 at 2: complete
    litlen[256] = litlen[257] = 2;
    const std::vector<unsigned> dist = {1, 2, 3, 4, 5, 6, 7, 9, 9, 9, 10, 10};
    const std::uint32_t bases[] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49};
    const unsigned extra_bits[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    DynamicBlock block{plain_precode, litlen, dist, {}};
    Bytes expected;
    for (std::uint32_t i = 0; i < 64; ++i) {
        const auto literal = static_cast<std::uint8_t>(i * 37 + 11);
        block.body.push_back({literal});
        expected.push_back(literal);
    }
    for (std::uint32_t symbol = 0; symbol < dist.size(); ++symbol) {
        for (const std::uint32_t extra : {0u, (1u << extra_bits[symbol]) - 1}) {
            block.body.insert(block.body.end(), {{257}, {symbol, true, extra, extra_bits[symbol]}});
            const std::size_t distance = bases[symbol] + extra;
            for (int i = 0; i < 3; ++i) {
                expected.push_back(expected[expected.size() - distance]);
            }
        }
    }
    block.body.push_back({256});
    const Bytes stream = block.stream();
    ASSERT_TRUE(zlib_inflate(stream).data == expected);
    for (const InflateFormat format : {InflateFormat::Deflate, InflateFormat::Deflate64}) {
        const Outcome ours = our_inflate(stream, 8192, format);
        EXPECT_TRUE(ours.ok);
        EXPECT_TRUE(ours.data == expected);
    }
}

} // namespace
} // namespace zento::zip
