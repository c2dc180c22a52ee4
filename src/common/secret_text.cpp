#include "common/secret_text.h"

#include <atomic>
#include <utility>

namespace zento {

void wipe(void* data, std::size_t size) {
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = 0;
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

SecretText::SecretText() : data_(std::make_unique<char[]>(CAPACITY)) {}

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
    if (!data_ || size_ == CAPACITY) {
        return false;
    }
    data_[size_++] = c;
    return true;
}

bool SecretText::append(std::string_view more) {
    if (!data_ || more.size() > CAPACITY - size_) {
        return false;
    }
    for (const char c : more) {
        data_[size_++] = c;
    }
    return true;
}

void SecretText::clear() {
    if (data_) {
        wipe(data_.get(), CAPACITY);
    }
    size_ = 0;
}

} // namespace zento
