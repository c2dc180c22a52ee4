#pragma once
// Test inputs made by rule: bytes that do not compress, and a text with one part of it replaced.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zento::test {

// size bytes from a linear congruential generator started at seed: the same on every run, and nothing that
// Deflate or Zstandard can shrink.
std::string noise(std::size_t size, std::uint32_t seed);

// text with its first from replaced by to; a test failure when text holds no from.
std::string replaced(std::string_view text, std::string_view from, std::string_view to);

} // namespace zento::test
