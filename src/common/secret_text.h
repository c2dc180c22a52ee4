#pragma once
// A secret text (a password) in one buffer of fixed capacity that never moves, in guarded memory of its own
// (common/guarded_bytes.h), wiped when cleared or dropped.

#include "common/guarded_bytes.h"

#include <cstddef>
#include <string_view>

namespace zento {

class SecretText {
public:
    // The longest text held; a longer one is refused by push_back rather than moved to a larger buffer.
    static constexpr std::size_t CAPACITY = 1024;

    SecretText();
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(SecretText&& other) noexcept;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText();

    // false, the text unchanged, when it is full.
    bool push_back(char c);
    // false, the text unchanged, when the whole of more does not fit.
    bool append(std::string_view more);
    void clear();

    std::string_view view() const { return data_.text(size_); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    GuardedBytes data_;
    std::size_t size_ = 0;
};

// Overwrites bytes with zeros in a way the compiler keeps although nothing reads them afterwards.
void wipe(void* data, std::size_t size);

} // namespace zento
