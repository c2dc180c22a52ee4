#include "common/content_hash.h"

#include "common/sodium_ready.h"

#include <algorithm>
#include <sodium.h>

namespace zento {
namespace {

static_assert(sizeof(crypto_generichash_state) <= sizeof(std::array<std::uint8_t, 384>));
static_assert(alignof(crypto_generichash_state) <= 64);
static_assert(crypto_generichash_BYTES_MIN <= 32 && crypto_generichash_BYTES_MAX >= 32);

constexpr std::string_view HEX_DIGITS = "0123456789abcdef";

std::optional<std::uint8_t> hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint8_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + 10);
    }
    return std::nullopt;
}

} // namespace

BlockHasher::BlockHasher() : state_{} {
    sodium_ready();
    crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(state_.data()), nullptr, 0,
                            sizeof(ContentHash));
}

void BlockHasher::update(std::span<const std::uint8_t> bytes) {
    crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(state_.data()), bytes.data(),
                              bytes.size());
}

ContentHash BlockHasher::finish() {
    ContentHash hash{};
    auto* state = reinterpret_cast<crypto_generichash_state*>(state_.data());
    crypto_generichash_final(state, hash.data(), hash.size());
    crypto_generichash_init(state, nullptr, 0, sizeof(ContentHash));
    return hash;
}

ContentHash block_hash(std::span<const std::uint8_t> bytes) {
    sodium_ready();
    ContentHash hash{};
    crypto_generichash(hash.data(), hash.size(), bytes.data(), bytes.size(), nullptr, 0);
    return hash;
}

ContentHash combine_block_hashes(std::uint64_t size, std::span<const ContentHash> leaves) {
    BlockHasher hasher;
    std::array<std::uint8_t, 8> size_bytes{};
    for (std::size_t i = 0; i < size_bytes.size(); ++i) {
        size_bytes[i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    hasher.update(size_bytes);
    for (const ContentHash& leaf : leaves) {
        hasher.update(leaf);
    }
    return hasher.finish();
}

ContentHash content_hash(std::span<const std::uint8_t> content) {
    std::vector<ContentHash> leaves;
    leaves.reserve(content.size() / HASH_BLOCK_SIZE + 1);
    for (std::size_t at = 0; at < content.size(); at += HASH_BLOCK_SIZE) {
        leaves.push_back(block_hash(content.subspan(at, std::min(HASH_BLOCK_SIZE, content.size() - at))));
    }
    return combine_block_hashes(content.size(), leaves);
}

void ContentHasher::update(std::span<const std::uint8_t> bytes) {
    size_ += bytes.size();
    while (!bytes.empty()) {
        const std::size_t take = std::min(bytes.size(), HASH_BLOCK_SIZE - in_block_);
        block_.update(bytes.first(take));
        bytes = bytes.subspan(take);
        in_block_ += take;
        if (in_block_ == HASH_BLOCK_SIZE) {
            leaves_.push_back(block_.finish());
            in_block_ = 0;
        }
    }
}

ContentHash ContentHasher::finish() {
    if (in_block_ > 0) {
        leaves_.push_back(block_.finish());
    }
    const ContentHash hash = combine_block_hashes(size_, leaves_);
    leaves_.clear();
    in_block_ = 0;
    size_ = 0;
    return hash;
}

std::string to_hex(const ContentHash& hash) {
    std::string text;
    text.reserve(2 * hash.size());
    for (const std::uint8_t byte : hash) {
        text += HEX_DIGITS[byte >> 4];
        text += HEX_DIGITS[byte & 0xF];
    }
    return text;
}

std::optional<ContentHash> hash_from_hex(std::string_view text) {
    ContentHash hash{};
    if (text.size() != 2 * hash.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < hash.size(); ++i) {
        const auto high = hex_value(text[2 * i]);
        const auto low = hex_value(text[2 * i + 1]);
        if (!high || !low) {
            return std::nullopt;
        }
        hash[i] = static_cast<std::uint8_t>(*high << 4 | *low);
    }
    return hash;
}

} // namespace zento
