/*
 * Builds the wider numbers from the narrower ones, low half first, so only the 16-bit functions
 * settle the order of bytes. Shifts do the work, so neither the machine's own byte order nor
 * alignment matters.
 */
#pragma once
// Little-endian numbers in bytes: read at an offset, written at an offset, or appended. Reads and writes at
// an offset expect the caller to have checked that the number lies inside.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zento {

constexpr std::uint16_t le16(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Both bytes become int before the shift, so no bit is lost: 0x34, 0x12 gives 0x34 | 0x1200 =
    // 0x1234.
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

constexpr std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Widened to unsigned first: a bare 16-bit half would become a signed int, whose sign bit the
    // shift can reach.
    return std::uint32_t{le16(bytes, at)} | std::uint32_t{le16(bytes, at + 2)} << 16;
}

constexpr std::uint64_t le64(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Shifting a 32-bit value by 32 would be undefined, hence the widening before it.
    return std::uint64_t{le32(bytes, at)} | std::uint64_t{le32(bytes, at + 4)} << 32;
}

constexpr void store_le16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
    // The cast keeps the low eight bits: 0x1234 is stored as 0x34, 0x12.
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr void store_le32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    store_le16(bytes, at, static_cast<std::uint16_t>(value));
    store_le16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

constexpr void store_le64(std::span<std::uint8_t> bytes, std::size_t at, std::uint64_t value) {
    store_le32(bytes, at, static_cast<std::uint32_t>(value));
    store_le32(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}

inline void append_le16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void append_le32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    append_le16(bytes, static_cast<std::uint16_t>(value));
    append_le16(bytes, static_cast<std::uint16_t>(value >> 16));
}

inline void append_le64(std::vector<std::uint8_t>& bytes, std::uint64_t value) {
    append_le32(bytes, static_cast<std::uint32_t>(value));
    append_le32(bytes, static_cast<std::uint32_t>(value >> 32));
}

} // namespace zento
