#pragma once
// ZIP archives of stored entries built in memory, with no tool to run: for the tests that run on every
// platform.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zento::test {

std::uint32_t crc32_of(std::string_view data);

struct StoredEntry {
    std::string name;
    std::string data;
};

// A ZIP archive of the entries in their order, each stored as it is.
std::vector<std::uint8_t> stored_zip(const std::vector<StoredEntry>& entries);

} // namespace zento::test
