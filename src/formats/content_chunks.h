#pragma once
// Content-defined chunks: a large file cut where its bytes say, so that an insertion or a change in its
// middle moves only the cuts around it. A gear rolling hash (each byte shifts the hash left by one and adds
// the byte's 64-bit value from a fixed table) is tested at each byte; a cut falls where its top bits are
// zero. Before the average size the test takes more bits than after it (normalised chunking), which keeps the
// sizes near the average; no chunk is shorter than the minimum (but the last) or longer than the maximum.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zento::chunks {

struct ChunkParameters {
    std::uint32_t min = 0;
    std::uint32_t average = 0; // a power of two
    std::uint32_t max = 0;
    bool operator==(const ChunkParameters&) const = default;
};

// The chunking of every index this program writes, and its name there: an index that records another
// name or other sizes has chunks this program cannot reproduce.
inline constexpr ChunkParameters CHUNKING{256 * 1024, 1024 * 1024, 4 * 1024 * 1024};
inline constexpr std::string_view CHUNKING_NAME = "gear-splitmix64-1";

// Zstandard entries above this size are written as one independent frame per chunk.
inline constexpr std::uint64_t CHUNKED_ENTRY_MIN = 4 * 1024 * 1024;

// Whether parameters are ones a Chunker takes: 64 < min <= average <= max, average a power of two.
bool usable(const ChunkParameters& parameters);

// Cuts a content given in consecutive pieces of any size; the cuts depend on the content alone.
class Chunker {
public:
    // parameters must be usable.
    explicit Chunker(ChunkParameters parameters = CHUNKING);

    // The lengths of the chunks that end within piece, in order (appended to ended); the bytes after the
    // last of them are pending.
    void feed(std::span<const std::uint8_t> piece, std::vector<std::uint64_t>& ended);
    // The bytes fed since the last cut.
    std::uint64_t pending() const { return length_; }
    // The length of the last chunk (the pending bytes), 0 when there are none; the chunker starts again.
    std::uint64_t finish();

private:
    ChunkParameters parameters_;
    std::uint64_t mask_small_;
    std::uint64_t mask_large_;
    std::uint64_t hash_ = 0;
    std::uint64_t length_ = 0;
};

// The lengths of content's chunks, in order; they add up to its size (none for an empty content).
std::vector<std::uint64_t> chunk_lengths(std::span<const std::uint8_t> content,
                                         ChunkParameters parameters = CHUNKING);

} // namespace zento::chunks
