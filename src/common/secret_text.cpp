/*
 * Adds text at size_ in one GuardedBytes and refuses what does not fit. Without a buffer, because
 * allocation failed or it was moved away, every addition is refused.
 */
#include "common/secret_text.h"

#include <atomic>
#include <utility>

namespace zento {

void wipe(void* data, std::size_t size) {
    // Volatile stores count as observable, so the compiler may not drop them.
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = 0;
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

SecretText::SecretText() : data_(CAPACITY) {}

// size_ is reset in other too, or its view() would pair a null pointer with the old length.
SecretText::SecretText(SecretText&& other) noexcept
    : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        clear();
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

SecretText::~SecretText() {
    clear();
}

bool SecretText::push_back(char c) {
    if (data_.empty() || size_ == CAPACITY) {
        return false;
    }
    data_.data()[size_++] = static_cast<std::uint8_t>(c);
    return true;
}

bool SecretText::append(std::string_view more) {
    // The subtraction cannot wrap, as size_ never exceeds CAPACITY.
    if (data_.empty() || more.size() > CAPACITY - size_) {
        return false;
    }
    for (const char c : more) {
        data_.data()[size_++] = static_cast<std::uint8_t>(c);
    }
    return true;
}

void SecretText::clear() {
    if (!data_.empty()) {
        wipe(data_.data(), CAPACITY);
    }
    size_ = 0;
}

} // namespace zento
