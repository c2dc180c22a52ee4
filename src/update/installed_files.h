#pragma once
// The installed files that a release index names, hashed as the index hashes them, to tell which ones the
// release changes and which of their bytes can stay.

#include "common/content_hash.h"
#include "formats/content_chunks.h"
#include "platform/mapped_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace zento {

// What is installed at one name of the index.
struct InstalledFile {
    // A regular file reached without a link: size, executable and hash hold. Otherwise nothing there serves
    // as a seed (missing, a link, a folder, a file that cannot be read).
    bool present = false;
    std::uint64_t size = 0;
    bool executable = false;
    ContentHash hash{};
};

// One chunk of an installed file, cut as the release's chunked entries are.
struct InstalledChunk {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    ContentHash hash{};
};

// Each of relatives (relative to install_dir) hashed by content_hash, on threads threads: a small file on a
// thread of its own, a large one by its HASH_BLOCK_SIZE blocks spread over them all. Files are mapped, not
// read into memory, each for as long as it is hashed.
std::vector<InstalledFile> hash_installed_files(const std::filesystem::path& install_dir,
                                                std::span<const std::filesystem::path> relatives,
                                                unsigned threads);

// Each of relatives cut at the points parameters give and each chunk hashed (block_hash), a file to a
// thread; no chunks for one that is not present.
std::vector<std::vector<InstalledChunk>>
chunk_installed_files(const std::filesystem::path& install_dir,
                      std::span<const std::filesystem::path> relatives,
                      const chunks::ChunkParameters& parameters, unsigned threads);

// The installed file install_dir/relative mapped, reached as hash_installed_files reaches it; nothing when no
// regular file is there.
std::optional<platform::MappedFile> map_installed_file(const std::filesystem::path& install_dir,
                                                       const std::filesystem::path& relative);

} // namespace zento
