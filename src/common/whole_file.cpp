#include "common/whole_file.h"

#include <fstream>

namespace zento {

std::optional<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    // Room for the whole file at once, rather than copies at every doubling; a size that changes meanwhile
    // costs only a reallocation.
    std::error_code error;
    if (const auto size = std::filesystem::file_size(path, error); !error && size <= bytes.max_size()) {
        bytes.reserve(static_cast<std::size_t>(size));
    }
    char chunk[65536];
    // Inserted as bytes of the vector's own type, so that the copy is one memmove rather than a loop of
    // char-to-uint8_t conversions.
    const auto* const first = reinterpret_cast<const std::uint8_t*>(chunk);
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.insert(bytes.end(), first, first + in.gcount());
    }
    if (in.bad() || !in.eof()) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace zento
