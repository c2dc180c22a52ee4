/*
 * Each object owns one libsodium allocation: the constructor obtains and zeroes it, moves hand it
 * over, the destructor frees it. A null data_ and a size_ of 0 go together.
 */
#include "common/guarded_bytes.h"

#include "common/sodium_ready.h"

#include <sodium.h>
#include <utility>

namespace zento {

GuardedBytes::GuardedBytes(std::size_t size) {
    // sodium_malloc(0) can return a non-null pointer, which empty() would then report as memory
    // held.
    if (size == 0 || !sodium_ready()) {
        return;
    }
    data_ = static_cast<std::uint8_t*>(sodium_malloc(size));
    if (data_ != nullptr) {
        size_ = size;
        sodium_memzero(data_, size_); // sodium_malloc fills with a pattern
    }
}

GuardedBytes::GuardedBytes(GuardedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

GuardedBytes& GuardedBytes::operator=(GuardedBytes&& other) noexcept {
    if (this != &other) {
        // The old block goes first, or its only pointer would be lost.
        sodium_free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

GuardedBytes::~GuardedBytes() {
    sodium_free(data_); // wipes, unlocks and unmaps; nothing for nullptr
}

void GuardedBytes::make_read_only() {
    if (data_ != nullptr) {
        sodium_mprotect_readonly(data_);
    }
}

} // namespace zento
