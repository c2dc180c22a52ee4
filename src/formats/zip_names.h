#pragma once
// Entry names as stored in a ZIP archive, turned into UTF-8.

#include <cstdint>
#include <span>
#include <string>

namespace zento::zip {

// The bytes as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string sanitized_utf8(std::span<const std::uint8_t> bytes);

// The bytes read as code page 437 (the lower half is ASCII).
std::string cp437_to_utf8(std::span<const std::uint8_t> bytes);

} // namespace zento::zip
