#pragma once
// The hash that names a file's content in a release's index. The content is cut into blocks of
// HASH_BLOCK_SIZE bytes (the last shorter; an empty content has none), each block hashed with BLAKE2b-256,
// and the content hash is BLAKE2b-256 of the size as 8 bytes little-endian followed by the blocks' hashes in
// order: so a large file hashes on many cores, block by block, and still gives one hash.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zento {

using ContentHash = std::array<std::uint8_t, 32>;

inline constexpr std::size_t HASH_BLOCK_SIZE = 4 * 1024 * 1024;

// BLAKE2b-256 of bytes (no key): a block's hash, and the hash of a chunk.
ContentHash block_hash(std::span<const std::uint8_t> bytes);

// The content hash of size bytes whose blocks hash to leaves, in order.
ContentHash combine_block_hashes(std::uint64_t size, std::span<const ContentHash> leaves);

// The content hash of a whole buffer, on the calling thread.
ContentHash content_hash(std::span<const std::uint8_t> content);

// BLAKE2b-256 of bytes given in consecutive pieces: block_hash of them all.
class BlockHasher {
public:
    BlockHasher();
    void update(std::span<const std::uint8_t> bytes);
    // The hash; the hasher starts again empty.
    ContentHash finish();

private:
    // libsodium's crypto_generichash_state, kept opaque here (its size and alignment are checked where it
    // is used).
    alignas(64) std::array<std::uint8_t, 384> state_;
};

// The content hash of bytes given in consecutive pieces of any size.
class ContentHasher {
public:
    void update(std::span<const std::uint8_t> bytes);
    // The hash of everything given; the hasher starts again empty.
    ContentHash finish();

private:
    BlockHasher block_;
    std::size_t in_block_ = 0;
    std::uint64_t size_ = 0;
    std::vector<ContentHash> leaves_;
};

// 64 lowercase hex digits.
std::string to_hex(const ContentHash& hash);
// 64 hex digits (either case); nothing else.
std::optional<ContentHash> hash_from_hex(std::string_view text);

} // namespace zento
