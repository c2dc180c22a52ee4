#pragma once
// Bytes for a secret in an allocation of their own from libsodium: pages that no other allocation shares,
// locked in memory where the system allows it, left out of core dumps, with inaccessible guard pages on
// either side, and wiped when freed.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zento {

class GuardedBytes {
public:
    // size bytes, all zero; none (empty()) when libsodium does not start or the memory is not there.
    explicit GuardedBytes(std::size_t size);
    GuardedBytes(GuardedBytes&& other) noexcept;
    GuardedBytes& operator=(GuardedBytes&& other) noexcept;
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    ~GuardedBytes();

    bool empty() const { return data_ == nullptr; }
    std::size_t size() const { return size_; }
    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::span<std::uint8_t> bytes() { return {data_, size_}; }
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    std::string_view text(std::size_t length) const { return {reinterpret_cast<const char*>(data_), length}; }

    // From now on a write faults: for a value that is fixed once it is made.
    void make_read_only();

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace zento
