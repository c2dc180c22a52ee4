// The installed files hashed and chunked as a release index hashes them, over a real folder.
#include "common/content_hash.h"
#include "common/temp_dir.h"
#include "common/test_bytes.h"
#include "formats/content_chunks.h"
#include "update/installed_files.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zento {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Returns a view, not a copy: the string must outlive the span and must not be changed while the
// span is in use.
std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// 4 MiB, or 4194304 bytes. The sizes in the next test are placed on and around multiples of it.
constexpr std::size_t BLOCK = 4 * 1024 * 1024;

// Compares the result with content_hash over the same bytes in memory, so how a file is split or
// shared among threads must not show in its hash.
TEST(InstalledFiles, EachFileHashesAsItsWholeContentWhateverItsBlocks) {
    struct Case {
        std::string name;
        std::size_t size;
    };
    // The edges that matter are nothing at all, exactly one block, one byte more (4194305) and one
    // byte less than two blocks (8388607).
    const std::vector<Case> cases = {
        {"empty.bin", 0},
        {"one byte.bin", 1},
        {"one block.bin", BLOCK},
        {"a byte past a block.bin", BLOCK + 1},
        {"sub/three blocks and a bit.bin", 3 * BLOCK + 17},
        {"sub/deeper/just short of two.bin", 2 * BLOCK - 1},
    };
    const TempDir install;
    std::vector<fs::path> names;
    std::vector<std::string> contents;
    // Noise differs from block to block, so that a block hashed in another's place shows.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The seed differs per file too, so results returned in the wrong order fail the
        // comparison.
        contents.push_back(test::noise(cases[i].size, static_cast<std::uint32_t>(i + 1)));
        test::write_file(install / cases[i].name, contents.back());
        names.push_back(platform::path_from_utf8(cases[i].name));
    }
    // One thread gives the plain sequential case, three must share six files, and eight is more
    // threads than there are files.
    for (const unsigned threads : {1u, 3u, 8u}) {
        const auto files = hash_installed_files(install.path(), names, threads);
        ASSERT_EQ(files.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            EXPECT_TRUE(files[i].present) << cases[i].name;
            EXPECT_EQ(files[i].size, cases[i].size) << cases[i].name;
            EXPECT_EQ(files[i].hash, content_hash(as_bytes(contents[i]))) << cases[i].name << ", " << threads;
        }
    }
}

// The content hash of nothing is BLAKE2b-256 of eight zero bytes (the size) alone.
TEST(InstalledFiles, AnEmptyFileHasTheHashOfItsSizeAlone) {
    const TempDir install;
    test::write_file(install / "empty", "");
    const std::vector<fs::path> names = {"empty"};
    const auto files = hash_installed_files(install.path(), names, 2);
    ASSERT_TRUE(files[0].present);
    EXPECT_EQ(to_hex(files[0].hash), "81e47a19e6b29b0a65b9591762ce5143ed30d0261e5d24a3201752506b20f15c");
}

// A missing file, a missing parent, a folder and a path through a link must all come back as not
// present, rather than fail the whole call.
TEST(InstalledFiles, WhatIsNoRegularFileReachedWithoutALinkIsNotPresent) {
    const TempDir install;
    test::write_file(install / "real/file.dll", "content");
    fs::create_directories(install / "folder.dll");
    std::vector<fs::path> names = {"missing.dll", "gone/below.dll", "folder.dll", "real/file.dll"};
#ifndef _WIN32
    fs::create_symlink(install / "real/file.dll", install / "link.dll");
    // linked/file.dll ends at a regular file, yet must count as absent because a folder on the way
    // is a link.
    fs::create_directory_symlink(install / "real", install / "linked");
    names.insert(names.end(), {"link.dll", "linked/file.dll"});
#endif
    const auto files = hash_installed_files(install.path(), names, 4);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(files[i].present, names[i] == "real/file.dll") << names[i];
    }
}

#ifndef _WIN32
TEST(InstalledFiles, ExecuteBitsAreReadFromTheFolder) {
    const TempDir install;
    test::write_file(install / "bin/tool", "#!/bin/sh\n");
    test::write_file(install / "bin/data", "x");
    // Adds the owner's execute bit and keeps the others, so the two files differ in what is being
    // tested.
    fs::permissions(install / "bin/tool", fs::perms::owner_exec, fs::perm_options::add);
    const std::vector<fs::path> names = {"bin/tool", "bin/data"};
    const auto files = hash_installed_files(install.path(), names, 2);
    EXPECT_TRUE(files[0].executable);
    EXPECT_FALSE(files[1].executable);
}
#endif

// The chunker run over the content in memory gives the expected cuts, and each chunk is then
// checked for offset, size and hash.
TEST(InstalledFiles, ChunksAreCutAndHashedAsTheChunkerCutsTheContent) {
    const TempDir install;
    const std::string content = test::noise(9 * 1024 * 1024 + 333, 7);
    test::write_file(install / "big.dat", content);
    const std::vector<fs::path> names = {"big.dat", "missing.dat"};
    const auto chunked = chunk_installed_files(install.path(), names, chunks::CHUNKING, 2);
    ASSERT_EQ(chunked.size(), 2u);
    // A missing file keeps its place in the result as an empty list, so results still line up with
    // names.
    EXPECT_TRUE(chunked[1].empty());
    const auto lengths = chunks::chunk_lengths(as_bytes(content), chunks::CHUNKING);
    ASSERT_EQ(chunked[0].size(), lengths.size());
    // With fewer than three chunks the loop would hardly test offsets past the start.
    ASSERT_GT(lengths.size(), 2u);
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        EXPECT_EQ(chunked[0][i].offset, offset);
        EXPECT_EQ(chunked[0][i].size, lengths[i]);
        EXPECT_EQ(chunked[0][i].hash, block_hash(as_bytes(content).subspan(offset, lengths[i])));
        offset += lengths[i];
    }
    // The chunks cover the content to its last byte, with no gap or overlap.
    EXPECT_EQ(offset, content.size());
}

} // namespace
} // namespace zento
