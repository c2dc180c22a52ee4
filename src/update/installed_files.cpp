#include "update/installed_files.h"

#include "common/parallel.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <algorithm>
#include <optional>
#include <set>

namespace zento {

namespace {

// The install folder as one thread walks it: each thread keeps its own levels open, moving between the
// folders of the files it takes.
class FolderWalk {
public:
    explicit FolderWalk(const std::filesystem::path& install_dir) : install_dir_(install_dir) {}

    // The file relative opened for reading, never through a link at any level; nothing when no regular file
    // is reached there.
    std::optional<platform::InputFile> open(const std::filesystem::path& relative) {
        if (!held_) {
            auto opened = platform::Directory::open(install_dir_);
            if (!opened) {
                return std::nullopt;
            }
            held_.emplace(std::move(*opened));
        }
        auto moved = held_->move_to(relative.parent_path(), false);
        if (!moved || !*moved) {
            return std::nullopt;
        }
        auto file = held_->open_input(relative.filename());
        if (!file) {
            return std::nullopt;
        }
        return std::move(*file);
    }

private:
    const std::filesystem::path& install_dir_;
    std::optional<platform::Directory> held_;
};

std::vector<FolderWalk> walks_for(const std::filesystem::path& install_dir, unsigned threads) {
    std::vector<FolderWalk> walks;
    walks.reserve(threads);
    for (unsigned thread = 0; thread < threads; ++thread) {
        walks.emplace_back(install_dir);
    }
    return walks;
}

std::optional<platform::MappedFile> mapped(const std::optional<platform::InputFile>& file) {
    if (!file) {
        return std::nullopt;
    }
    auto map = platform::MappedFile::of(*file);
    if (!map) {
        return std::nullopt;
    }
    return std::move(*map);
}

// A file larger than one block, mapped until each of its blocks is hashed.
struct LargeFile {
    std::size_t file = 0;
    platform::MappedFile map;
    std::vector<ContentHash> leaves;
};

struct Block {
    std::size_t large = 0;
    std::size_t index = 0;
};

// The files of install_dir/parent that carry an execute bit, as a listing of the folder tells them.
std::set<std::filesystem::path> executables_in(const std::filesystem::path& install_dir,
                                               const std::filesystem::path& parent) {
    std::set<std::filesystem::path> names;
    auto folder = platform::Directory::open_below(install_dir, parent, false);
    if (!folder || !*folder) {
        return names;
    }
    auto entries = (**folder).list();
    if (!entries) {
        return names;
    }
    for (auto& entry : *entries) {
        if (entry.executable) {
            names.insert(std::move(entry.name));
        }
    }
    return names;
}

// The execute bits of the files present, a folder listed once for the run of its files (Windows has none).
void read_execute_bits(const std::filesystem::path& install_dir,
                       std::span<const std::filesystem::path> relatives, std::vector<InstalledFile>& files) {
    if constexpr (platform::WINDOWS_FILE_NAMES) {
        return;
    }
    std::optional<std::filesystem::path> listed;
    std::set<std::filesystem::path> executables;
    for (std::size_t item = 0; item < relatives.size(); ++item) {
        if (!files[item].present) {
            continue;
        }
        const std::filesystem::path parent = relatives[item].parent_path();
        if (parent != listed) {
            executables = executables_in(install_dir, parent);
            listed = parent;
        }
        files[item].executable = executables.contains(relatives[item].filename());
    }
}

} // namespace

std::vector<InstalledFile> hash_installed_files(const std::filesystem::path& install_dir,
                                                std::span<const std::filesystem::path> relatives,
                                                unsigned threads) {
    threads = std::max(1u, threads);
    std::vector<InstalledFile> files(relatives.size());
    std::vector<std::optional<platform::MappedFile>> held(relatives.size());
    std::vector<FolderWalk> walks = walks_for(install_dir, threads);
    // First each file opened, a small one hashed at once, a large one kept mapped for its blocks.
    for_each_parallel(relatives.size(), threads, [&](std::size_t item, unsigned thread) {
        const auto input = walks[thread].open(relatives[item]);
        auto map = mapped(input);
        if (!map) {
            return;
        }
        InstalledFile& file = files[item];
        file.present = true;
        file.size = map->bytes().size();
        if (file.size <= HASH_BLOCK_SIZE) {
            file.hash = content_hash(map->bytes());
            return;
        }
        held[item].emplace(std::move(*map));
    });
    std::vector<LargeFile> large;
    std::vector<Block> blocks;
    for (std::size_t item = 0; item < held.size(); ++item) {
        if (!held[item]) {
            continue;
        }
        const std::size_t size = held[item]->bytes().size();
        const std::size_t count = (size + HASH_BLOCK_SIZE - 1) / HASH_BLOCK_SIZE;
        for (std::size_t index = 0; index < count; ++index) {
            blocks.push_back({large.size(), index});
        }
        large.push_back({item, std::move(*held[item]), std::vector<ContentHash>(count)});
        held[item].reset();
    }
    for_each_parallel(blocks.size(), threads, [&](std::size_t item, unsigned) {
        LargeFile& file = large[blocks[item].large];
        const auto bytes = file.map.bytes();
        const std::size_t start = blocks[item].index * HASH_BLOCK_SIZE;
        file.leaves[blocks[item].index] =
            block_hash(bytes.subspan(start, std::min<std::size_t>(HASH_BLOCK_SIZE, bytes.size() - start)));
    });
    for (const LargeFile& file : large) {
        files[file.file].hash = combine_block_hashes(files[file.file].size, file.leaves);
    }
    read_execute_bits(install_dir, relatives, files);
    return files;
}

std::vector<std::vector<InstalledChunk>>
chunk_installed_files(const std::filesystem::path& install_dir,
                      std::span<const std::filesystem::path> relatives,
                      const chunks::ChunkParameters& parameters, unsigned threads) {
    threads = std::max(1u, threads);
    std::vector<std::vector<InstalledChunk>> chunked(relatives.size());
    std::vector<FolderWalk> walks = walks_for(install_dir, threads);
    for_each_parallel(relatives.size(), threads, [&](std::size_t item, unsigned thread) {
        const auto map = mapped(walks[thread].open(relatives[item]));
        if (!map) {
            return;
        }
        const auto bytes = map->bytes();
        std::uint64_t offset = 0;
        for (const std::uint64_t length : chunks::chunk_lengths(bytes, parameters)) {
            chunked[item].push_back({offset, length, block_hash(bytes.subspan(offset, length))});
            offset += length;
        }
    });
    return chunked;
}

std::optional<platform::MappedFile> map_installed_file(const std::filesystem::path& install_dir,
                                                       const std::filesystem::path& relative) {
    FolderWalk walk(install_dir);
    return mapped(walk.open(relative));
}

} // namespace zento
