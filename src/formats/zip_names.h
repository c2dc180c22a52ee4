#pragma once
// Entry names stored in code page 437, turned into UTF-8 (UTF-8 names go through lossy_utf8).

#include <cstdint>
#include <span>
#include <string>

namespace zento::zip {

// The bytes read as code page 437 (the lower half is ASCII).
std::string cp437_to_utf8(std::span<const std::uint8_t> bytes);

} // namespace zento::zip
