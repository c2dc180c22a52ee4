#include "formats/content_chunks.h"

#include <algorithm>
#include <array>
#include <bit>

namespace zento::chunks {
namespace {

// The rolling hash sees the last WINDOW bytes: the hash shifts out one bit per byte.
constexpr std::uint32_t WINDOW = 64;
// Bits the test takes more before the average size, and fewer after it.
constexpr int NORMALISATION = 2;
constexpr std::uint64_t GEAR_SEED = 0x67656172'2d636463;

constexpr std::uint64_t splitmix64(std::uint64_t& state) {
    state += 0x9e3779b97f4a7c15;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

constexpr std::array<std::uint64_t, 256> gear_table() {
    std::array<std::uint64_t, 256> table{};
    std::uint64_t state = GEAR_SEED;
    for (std::uint64_t& value : table) {
        value = splitmix64(state);
    }
    return table;
}

constexpr std::array<std::uint64_t, 256> GEAR = gear_table();

// A mask of the hash's top `bits` bits.
constexpr std::uint64_t top_bits(int bits) {
    return ~std::uint64_t{0} << (64 - bits);
}

} // namespace

bool usable(const ChunkParameters& parameters) {
    return parameters.min > WINDOW && parameters.min <= parameters.average &&
           parameters.average <= parameters.max && std::has_single_bit(parameters.average) &&
           std::countr_zero(parameters.average) > NORMALISATION &&
           std::countr_zero(parameters.average) + NORMALISATION < 64;
}

Chunker::Chunker(ChunkParameters parameters)
    : parameters_(parameters), mask_small_(top_bits(std::countr_zero(parameters.average) + NORMALISATION)),
      mask_large_(top_bits(std::countr_zero(parameters.average) - NORMALISATION)) {}

void Chunker::feed(std::span<const std::uint8_t> piece, std::vector<std::uint64_t>& ended) {
    // Bytes before the last WINDOW ahead of the minimum cannot bear on a cut: they are not hashed.
    const std::uint64_t hashed_from = parameters_.min - WINDOW;
    std::size_t at = 0;
    while (at < piece.size()) {
        if (length_ < hashed_from) {
            const std::uint64_t skip = std::min<std::uint64_t>(piece.size() - at, hashed_from - length_);
            at += skip;
            length_ += skip;
            continue;
        }
        hash_ = (hash_ << 1) + GEAR[piece[at]];
        ++at;
        ++length_;
        if (length_ < parameters_.min) {
            continue;
        }
        const std::uint64_t mask = length_ < parameters_.average ? mask_small_ : mask_large_;
        if ((hash_ & mask) == 0 || length_ >= parameters_.max) {
            ended.push_back(length_);
            length_ = 0;
            hash_ = 0;
        }
    }
}

std::uint64_t Chunker::finish() {
    const std::uint64_t last = length_;
    length_ = 0;
    hash_ = 0;
    return last;
}

std::vector<std::uint64_t> chunk_lengths(std::span<const std::uint8_t> content, ChunkParameters parameters) {
    Chunker chunker(parameters);
    std::vector<std::uint64_t> lengths;
    chunker.feed(content, lengths);
    if (const std::uint64_t last = chunker.finish(); last > 0) {
        lengths.push_back(last);
    }
    return lengths;
}

} // namespace zento::chunks
