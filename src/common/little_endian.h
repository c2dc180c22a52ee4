#pragma once
// Little-endian numbers read from bytes; the caller has checked that they lie inside.

#include <cstddef>
#include <cstdint>
#include <span>

namespace zento {

constexpr std::uint16_t le16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

constexpr std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{le16(bytes, at)} | std::uint32_t{le16(bytes, at + 2)} << 16;
}

constexpr std::uint64_t le64(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint64_t{le32(bytes, at)} | std::uint64_t{le32(bytes, at + 4)} << 32;
}

} // namespace zento
