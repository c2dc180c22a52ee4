/*
 * Packs trees of files into ZIP packages and checks that they read back as the files that went in,
 * whatever method and number of threads wrote them. pack_tree carries the successful cases: it
 * writes the files to a temporary folder, scans it, has write_entries compress what was found,
 * finishes the writer and returns the package's bytes, which zip::Archive or Python's zipfile then
 * reads. Contents come from numbered lines and seeded generators, so each run packs the same
 * bytes. The failure cases skip the scan and hand write_entries entries made by hand that disagree
 * with the disk.
 */
#include "common/content_hash.h"
#include "common/shell.h"
#include "common/temp_dir.h"
#include "common/whole_file.h"
#include "formats/content_chunks.h"
#include "formats/zip_archive.h"
#include "platform/paths.h"
#include "release/compress.h"
#include "release/release_checks.h"
#include "release/wording.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include <zstd.h>

namespace zento::release {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes that do not shrink, the same in each run: the C++ standard fixes the output of mt19937 for
// a given seed, and each character keeps the low eight bits of one output.
std::string random_text(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string text(size, '\0');
    for (char& c : text) {
        c = static_cast<char>(generator());
    }
    return text;
}

// Text that compresses well: numbered lines.
std::string lines(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += "line " + std::to_string(i) + " of a release file\n";
    }
    return text;
}

// A name ending in a slash stands for a folder, and its contents are then ignored.
struct File {
    std::string name;
    std::string contents;
};

// The files under root and the package of them written with method on threads workers.
Bytes pack_tree(const test::TempDir& dir, const std::vector<File>& files, Method method, unsigned threads,
                std::string_view package = "out.zip", std::vector<EntryContent>* contents = nullptr) {
    for (const File& file : files) {
        if (file.name.ends_with('/')) {
            std::filesystem::create_directories(dir / ("tree/" + file.name));
        } else {
            test::write_file(dir / ("tree/" + file.name), file.contents);
        }
    }
    // Needed when files is empty: the scan below still finds a folder to read.
    std::filesystem::create_directories(dir / "tree");
    auto tree = scan_release(dir / "tree");
    EXPECT_TRUE(tree) << describe(tree.error());
    const auto path = dir / std::string(package);
    // The time is a constant, so packages made at different moments can be compared byte for byte.
    auto writer = zip::ZipWriter::create(path, zip::EARLIEST_DOS_TIME);
    EXPECT_TRUE(writer);
    const auto written = write_entries(*writer, tree->entries, method, threads);
    EXPECT_TRUE(written) << describe(written.error());
    if (written && contents != nullptr) {
        *contents = *written;
    }
    // The package is complete only once the writer has finished, so the file is read back after
    // this.
    EXPECT_TRUE(writer->finish());
    return *read_whole_file(path);
}

// Reads one entry through a 64 KiB buffer until a read gives zero bytes. A failed read is reported
// and ends the loop too, so the caller then compares with the part read so far.
std::string read_entry(const zip::Archive& archive, std::size_t index) {
    auto reader = archive.open_entry(index);
    EXPECT_TRUE(reader);
    std::string out;
    std::uint8_t buffer[65536];
    for (;;) {
        auto count = reader->read(buffer);
        EXPECT_TRUE(count);
        if (!count || *count == 0) {
            return out;
        }
        out.append(reinterpret_cast<const char*>(buffer), *count);
    }
}

// compressed_method is the ZIP method number expected of an entry that shrinks; one that does not
// is expected to have 0, stored, under each method.
struct MethodCase {
    Method method;
    std::uint16_t compressed_method;
};

class CompressMethods : public testing::TestWithParam<MethodCase> {};

// Deliberately not in the order the package should have. It mixes text that shrinks, noise that
// does not, an empty file, an empty folder, a deep path and a name outside ASCII.
const std::vector<File> MIXED_TREE = {
    {"Zento.exe", lines(2000)},
    {"empty/", ""},
    {"noise.bin", random_text(50000, 7)},
    {"Tiếng Việt/ghi chú.txt", lines(50)},
    {"zero.txt", ""},
    {"a/b/c/d/e/deep.txt", "deep"},
};

// Read back by the updater's reader: the order of names, each file's bytes, compressed with the method only
// where that shrinks it.
TEST_P(CompressMethods, ReadBackByTheUpdatersReader) {
    test::TempDir dir;
    const Bytes package = pack_tree(dir, MIXED_TREE, GetParam().method, 4);
    auto archive = zip::Archive::open(package);
    ASSERT_TRUE(archive);
    // Byte order of the UTF-8 names, not alphabetical order: 'T' (0x54) comes before 'Z' (0x5A),
    // and both before 'a' (0x61). The indexes 1, 4 and 5 used below refer to this list.
    const std::vector<std::string> names = {
        "Tiếng Việt/ghi chú.txt", "Zento.exe", "a/b/c/d/e/deep.txt", "empty/", "noise.bin", "zero.txt"};
    ASSERT_EQ(archive->size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(archive->info(i).name, names[i]);
        const auto source = std::ranges::find(MIXED_TREE, names[i], &File::name);
        EXPECT_EQ(read_entry(*archive, i), source->contents) << names[i];
    }
    EXPECT_EQ(archive->info(1).method, GetParam().compressed_method) << "Zento.exe shrinks";
    EXPECT_EQ(archive->info(4).method, 0) << "noise does not shrink: stored";
    EXPECT_EQ(archive->info(5).method, 0) << "nothing to shrink";
}

INSTANTIATE_TEST_SUITE_P(Methods, CompressMethods,
                         testing::Values(MethodCase{Method::Zstd, 93}, MethodCase{Method::Deflate, 8},
                                         MethodCase{Method::Store, 0}));

#ifndef _WIN32
// Runs the ZIPFILE_LISTING script on the package and returns its output lines, each made of name,
// octal mode and contents in hex, separated by tabs. Both arguments are quoted because popen hands
// the command to a shell.
std::vector<std::string> python_listing(const std::filesystem::path& package) {
    const std::string command =
        "python3 " + test::shell_quoted(ZIPFILE_LISTING) + " " + test::shell_quoted(package.string());
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, count);
    }
    // pclose waits for Python and gives its exit status, so a script that fails fails the test,
    // with whatever it printed as the message.
    EXPECT_EQ(pclose(pipe), 0) << output;
    return test::split_lines(output);
}

// The cast to unsigned char comes before the shift because char may be signed: 0xE1 would be -31
// and index before the digits. As unsigned it gives 14 and 1, hence "e1".
std::string hex(std::string_view text) {
    std::string out;
    constexpr std::string_view DIGITS = "0123456789abcdef";
    for (const char c : text) {
        out += DIGITS[static_cast<unsigned char>(c) >> 4];
        out += DIGITS[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

// Python's zipfile reads Deflate and stored packages, each CRC-32 checked, with the modes as written.
TEST(CompressInterop, PythonZipfileReadsDeflateAndStore) {
    for (const Method method : {Method::Deflate, Method::Store}) {
        test::TempDir dir;
        const std::vector<File> tree = {{"Zento.exe", lines(300)}, {"data/", ""}, {"ả.txt", "ờ"}};
        pack_tree(dir, tree, method, 2);
        // 100644 is a regular file and 40755 a folder, both octal. The folder has no contents, so
        // its line ends with the tab.
        EXPECT_EQ(python_listing(dir / "out.zip"),
                  (std::vector<std::string>{"Zento.exe\t100644\t" + hex(lines(300)), "data/\t40755\t",
                                            "ả.txt\t100644\t" + hex("ờ")}));
    }
}
#endif

// The bytes depend on the files and the method, not on the number of threads or how they are scheduled.
TEST(Compress, SameBytesWhateverTheThreads) {
    // Sixty files in seven folders. Every fifth is noise of 3000 bytes or a little more, the
    // others hold 10 to 590 lines, so the work per entry is uneven and workers may finish out of
    // order.
    std::vector<File> tree;
    for (int i = 0; i < 60; ++i) {
        tree.push_back({"dir" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt",
                        i % 5 == 0 ? random_text(3000 + static_cast<std::size_t>(i), static_cast<unsigned>(i))
                                   : lines(static_cast<std::size_t>(10 * i))});
    }
    for (const Method method : {Method::Zstd, Method::Deflate}) {
        test::TempDir dir;
        const Bytes one = pack_tree(dir, tree, method, 1, "one.zip");
        for (const unsigned threads : {2u, 5u, 16u}) {
            EXPECT_EQ(pack_tree(dir, tree, method, threads, "many.zip"), one) << threads << " threads";
        }
    }
}

// Files above the whole-file limit stream through the writing thread: Zstandard as one stream, stored when
// that does not shrink them, and stored with Deflate, whose library takes whole buffers only.
TEST(Compress, LargeFilesStreamed) {
    // A random block repeated: no single block shrinks, but each repeat matches the one 4096 bytes
    // earlier. The loop stops at the first size above the limit, so the file is streamed.
    const std::string block = random_text(4096, 3);
    std::string compressible;
    while (compressible.size() <= WHOLE_FILE_LIMIT) {
        compressible += block;
    }
    const std::string incompressible = random_text(static_cast<std::size_t>(WHOLE_FILE_LIMIT) + 5, 11);
    const std::vector<File> tree = {
        {"a.bin", compressible}, {"b.bin", incompressible}, {"c.txt", lines(100)}};
    struct Case {
        Method method;
        // The ZIP method expected for a.bin, b.bin and c.txt, in that order. With Deflate a.bin is
        // stored although it would shrink, while the small c.txt is still compressed.
        std::vector<std::uint16_t> methods;
    };
    for (const Case& c : {Case{Method::Zstd, {93, 0, 93}}, Case{Method::Deflate, {0, 0, 8}}}) {
        test::TempDir dir;
        const Bytes package = pack_tree(dir, tree, c.method, 3);
        auto archive = zip::Archive::open(package);
        ASSERT_TRUE(archive);
        ASSERT_EQ(archive->size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(archive->info(i).method, c.methods[i]) << tree[i].name;
            // Compared inside EXPECT_TRUE so that a mismatch prints the file's name and not its
            // whole contents.
            EXPECT_TRUE(read_entry(*archive, i) == tree[i].contents) << tree[i].name;
        }
        if (c.method == Method::Zstd) {
            EXPECT_LT(archive->info(0).compressed_size, compressible.size() / 100);
        }
    }
}

// Content that compresses and still varies everywhere, so that content-defined cuts fall: 1 KiB blocks drawn
// by a generator from 64 random ones.
std::string varied(std::size_t size, unsigned seed) {
    // The block seeds of two texts never meet as long as their seeds differ: seed 1 uses 100 to
    // 163, seed 2 uses 200 to 263.
    std::vector<std::string> blocks;
    for (unsigned i = 0; i < 64; ++i) {
        blocks.push_back(random_text(1024, seed * 100 + i));
    }
    std::mt19937 generator(seed);
    std::string text;
    text.reserve(size + 1024);
    while (text.size() < size) {
        text += blocks[generator() % blocks.size()];
    }
    // Whole blocks may overshoot: 4 MiB + 1 takes 4097 blocks, of which all but one byte of the
    // last is cut off. Hence the 1024 bytes of extra room reserved above.
    text.resize(size);
    return text;
}

// A view, not a copy: the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Zstandard entries above 4 MiB, read whole or streamed, are one independent frame per content-defined
// chunk: each frame states its size and decodes alone to its chunk, the frames follow each other through
// the entry's data, and the whole entry still reads as one stream. The content reported is the source's.
TEST(Compress, LargeZstdEntriesAreOneIndependentFramePerChunk) {
    // The first two sizes lie on either side of the 4 MiB boundary, one byte apart, and the last
    // is above the whole-file limit. The names are already in package order, so one index serves
    // tree, archive and contents.
    const std::vector<File> tree = {
        {"a_four_mib.bin", varied(4 * 1024 * 1024, 1)},
        {"b_one_more.bin", varied(4 * 1024 * 1024 + 1, 2)},
        {"c_whole.bin", varied(20 * 1024 * 1024, 3)},
        {"d_streamed.bin", varied(static_cast<std::size_t>(WHOLE_FILE_LIMIT) + 3 * 1024 * 1024, 4)},
    };
    test::TempDir dir;
    std::vector<EntryContent> contents;
    const Bytes package = pack_tree(dir, tree, Method::Zstd, 3, "out.zip", &contents);
    auto archive = zip::Archive::open(package);
    ASSERT_TRUE(archive);
    ASSERT_EQ(archive->size(), tree.size());
    ASSERT_EQ(contents.size(), tree.size());
    for (std::size_t i = 0; i < tree.size(); ++i) {
        SCOPED_TRACE(tree[i].name);
        const std::string& source = tree[i].contents;
        EXPECT_EQ(archive->info(i).method, zip::METHOD_ZSTD);
        EXPECT_TRUE(read_entry(*archive, i) == source);
        EXPECT_EQ(contents[i].hash, content_hash(bytes_of(source)));
        if (i == 0) {
            EXPECT_TRUE(contents[i].chunks.empty()) << "4 MiB exactly is one frame";
            continue;
        }
        ASSERT_FALSE(contents[i].chunks.empty());
        // The cuts are computed again from the whole source, so the streamed entry must be cut
        // into as many chunks as if it had been read at once.
        EXPECT_EQ(contents[i].chunks.size(), chunks::chunk_lengths(bytes_of(source)).size());
        const auto offset = archive->data_offset(i);
        ASSERT_TRUE(offset);
        std::uint64_t at = *offset;
        std::uint64_t content_at = 0;
        for (const index::Chunk& chunk : contents[i].chunks) {
            // The span runs on to the end of the package; zstd finds the frame's end itself, and
            // that must agree with the chunk's length.
            const std::span<const std::uint8_t> frame = std::span(package).subspan(at);
            ASSERT_EQ(ZSTD_findFrameCompressedSize(frame.data(), frame.size()), chunk.length);
            // When a frame does not state its size, zstd returns a huge marker value, which fails
            // here before chunk.size is relied on for the buffer.
            ASSERT_EQ(ZSTD_getFrameContentSize(frame.data(), chunk.length), chunk.size);
            std::string decoded(chunk.size, '\0');
            // Each call starts without the data of earlier frames, so a frame that referred back
            // to another chunk would fail to decode.
            ASSERT_EQ(ZSTD_decompress(decoded.data(), decoded.size(), frame.data(), chunk.length),
                      chunk.size);
            EXPECT_TRUE(decoded == source.substr(content_at, chunk.size)) << "chunk at " << content_at;
            EXPECT_EQ(chunk.hash, block_hash(bytes_of(decoded)));
            at += chunk.length;
            content_at += chunk.size;
        }
        // The chunks together cover the source and the entry's data to the end, with nothing left
        // over in either.
        EXPECT_EQ(content_at, source.size());
        EXPECT_EQ(at - *offset, archive->info(i).compressed_size);
        EXPECT_LT(archive->info(i).compressed_size, source.size() / 4);
    }
    // The same bytes on one thread.
    test::TempDir again;
    EXPECT_TRUE(pack_tree(again, tree, Method::Zstd, 1) == package);
}

// A source that is gone, whose size is not the one listed any more, or that is another file than the one
// listed, stops the packing at that entry; whole files and streamed ones alike.
TEST(Compress, ASourceGoneOrChangedFailsNamingIt) {
    test::TempDir dir;
    // Both files hold the same ten bytes, so in the another_file case only the identity can tell
    // them apart.
    test::write_file(dir / "small.txt", "ten bytes!");
    test::write_file(dir / "other.txt", "ten bytes!");
    const platform::FileIdentity small = *platform::file_identity(dir / "small.txt");
    const platform::FileIdentity other = *platform::file_identity(dir / "other.txt");
    struct Case {
        std::string label;
        PackEntry entry;
        CompressError kind;
    };
    // The listed size picks the path: WHOLE_FILE_LIMIT + 1 sends even the ten-byte small.txt
    // through streaming, where it ends too early. In "grown" nine bytes are listed and ten are
    // there. The entries that are gone carry no identity.
    const std::vector<Case> cases = {
        {"gone", {"gone.txt", dir / "gone.txt", 10, 0100644}, CompressError::Unreadable},
        {"gone_streamed",
         {"gone.bin", dir / "gone.bin", WHOLE_FILE_LIMIT + 1, 0100644},
         CompressError::Unreadable},
        {"grown", {"small.txt", dir / "small.txt", 9, 0100644, small}, CompressError::Changed},
        {"shrunk_streamed",
         {"small.txt", dir / "small.txt", WHOLE_FILE_LIMIT + 1, 0100644, small},
         CompressError::Changed},
        {"another_file", {"small.txt", dir / "small.txt", 10, 0100644, other}, CompressError::Changed},
    };
    for (const Case& c : cases) {
        for (const Method method : {Method::Zstd, Method::Store}) {
            auto writer = zip::ZipWriter::create(dir / "out.zip", zip::EARLIEST_DOS_TIME);
            ASSERT_TRUE(writer);
            const auto written = write_entries(*writer, std::span(&c.entry, 1), method, 2);
            ASSERT_FALSE(written) << c.label;
            EXPECT_EQ(written.error().kind, c.kind) << c.label << ": " << describe(written.error());
            EXPECT_EQ(written.error().source, c.entry.source) << c.label;
        }
    }
}

// Names match exactly, case included, and anything else gives no method instead of a default.
TEST(Compress, MethodNames) {
    EXPECT_EQ(method_named("zstd"), Method::Zstd);
    EXPECT_EQ(method_named("deflate"), Method::Deflate);
    EXPECT_EQ(method_named("store"), Method::Store);
    EXPECT_EQ(method_named("Zstd"), std::nullopt);
    EXPECT_EQ(method_named(""), std::nullopt);
}

} // namespace
} // namespace zento::release
