#pragma once
// A whole file read into memory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace zento {

// The file's bytes; nullopt when it cannot be opened or read through (a directory opens but does not read).
std::optional<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path);

} // namespace zento
