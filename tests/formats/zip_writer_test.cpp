/*
 * Writes archives into a temporary folder and checks them in two ways: through Archive, which must
 * give back the names, modes and bytes that went in, and through raw bytes at offsets worked out
 * by hand. For most tests write_archive stores a list of entries and finishes the file. The tests
 * for restarting and for sizes past 4 GiB take the writer's steps themselves: begin_entry,
 * append_data, end_entry, and finish after the last entry. Data is stored uncompressed, so an
 * offset is a plain sum of header, name and data lengths.
 */
#include "common/little_endian.h"
#include "common/temp_dir.h"
#include "common/whole_file.h"
#include "formats/zip_archive.h"
#include "formats/zip_writer.h"
#include "platform/mapped_file.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <string>
#include <vector>

namespace zento::zip {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The literal's closing null is not part of a string_view, so bytes_of("hello") gives 5 bytes. The
// size sums below rely on this.
Bytes bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

struct Written {
    std::string name;
    Bytes data;
    // Octal Unix mode: 0100000 marks a regular file and 0644 is its permissions. Folders below
    // give 040755 and a name that ends in a slash.
    std::uint32_t mode = 0100644;
};

// Stored data is not compressed, so both sizes are the length of the data. The checksum starts
// from 0 and stays 0 for an entry without data.
EntryHeader stored_header(const Written& entry) {
    return {entry.name,        METHOD_STORE,      libdeflate_crc32(0, entry.data.data(), entry.data.size()),
            entry.data.size(), entry.data.size(), entry.mode};
}

// Returns void because ASSERT_ needs that. A failed ASSERT_ leaves this function only, not the
// test that called it.
void write_archive(const std::filesystem::path& path, const std::vector<Written>& entries,
                   DosTime time = EARLIEST_DOS_TIME) {
    auto writer = ZipWriter::create(path, time);
    ASSERT_TRUE(writer) << writer.error();
    for (const Written& entry : entries) {
        ASSERT_TRUE(writer->add(stored_header(entry), entry.data));
    }
    ASSERT_TRUE(writer->finish());
}

// Collects the entry in pieces of up to 4096 bytes until a read gives 0, its end. ASSERT_ cannot
// stand in a function that returns a value, so failures are recorded with EXPECT_, and a failed
// read ends the loop with the bytes gathered so far.
Bytes read_all(const Archive& archive, std::size_t index) {
    auto reader = archive.open_entry(index);
    EXPECT_TRUE(reader);
    Bytes out;
    std::uint8_t buffer[4096];
    for (;;) {
        auto count = reader->read(buffer);
        EXPECT_TRUE(count) << (count ? "" : to_string(count.error()));
        if (!count || *count == 0) {
            return out;
        }
        out.insert(out.end(), buffer, buffer + *count);
    }
}

// Read back by the updater's reader: each entry's name, mode and bytes as written.
void expect_read_back(const Bytes& package, const std::vector<Written>& entries) {
    auto archive = Archive::open(package);
    ASSERT_TRUE(archive) << to_string(archive.error());
    // Must stop here on a mismatch: the loop uses one index for both lists.
    ASSERT_EQ(archive->size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(archive->info(i).name, entries[i].name);
        EXPECT_EQ(archive->info(i).unix_mode, entries[i].mode);
        EXPECT_EQ(read_all(*archive, i), entries[i].data) << entries[i].name;
    }
}

struct TreeCase {
    // Becomes the end of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    std::string label;
    std::vector<Written> entries;
};

class ZipWriterTrees : public testing::TestWithParam<TreeCase> {};

TEST_P(ZipWriterTrees, ReadBackByTheUpdatersReader) {
    test::TempDir dir;
    const auto path = dir / "out.zip";
    write_archive(path, GetParam().entries);
    expect_read_back(*read_whole_file(path), GetParam().entries);
}

// Entries that give no mode get 0100644. The empty list covers an archive that has no entries at
// all, and the deep path is 4 * 40 + 3 + 6 = 169 bytes long, in one name.
INSTANTIATE_TEST_SUITE_P(
    Trees, ZipWriterTrees,
    testing::Values(TreeCase{"empty", {}}, TreeCase{"one_file", {{"a.txt", bytes_of("hello")}}},
                    TreeCase{"empty_folder_and_empty_file", {{"data/", {}, 040755}, {"zero.bin", {}}}},
                    TreeCase{"vietnamese_names",
                             {{"Tiếng Việt/tệp đầu.txt", bytes_of("một")}, {"ảnh/ờ.png", bytes_of("x")}}},
                    TreeCase{"executable_bit",
                             {{"Zento.exe", bytes_of("MZ"), 0100755}, {"lib.dll", bytes_of("MZ")}}},
                    TreeCase{"deep_path",
                             {{std::string(40, 'd') + "/" + std::string(40, 'e') + "/" +
                                   std::string(40, 'f') + "/" + std::string(40, 'g') + "/f.txt",
                               bytes_of("deep")}}}),
    [](const auto& tree) { return tree.param.label; });

// The local header's fields at their offsets (the format's table of the local file header).
struct LocalHeader {
    std::uint16_t flags;
    std::uint16_t time;
    std::uint16_t date;
    std::uint16_t extra_length;
};

// Offsets count from the start of the header at the given position, so the same function reads a
// later entry's header too. The bytes must reach at least 30 past that position.
LocalHeader local_header(const Bytes& bytes, std::size_t at) {
    return {le16(bytes, at + 6), le16(bytes, at + 10), le16(bytes, at + 12), le16(bytes, at + 28)};
}

TEST(ZipWriter, FlagsUtf8OnlyForNamesThatAreNotAscii) {
    test::TempDir dir;
    const auto path = dir / "out.zip";
    write_archive(path, {{"plain.txt", bytes_of("a")}, {"đ.txt", bytes_of("b")}});
    const Bytes bytes = *read_whole_file(path);
    // The sum holds only while nothing stands between the name, the data and the next header,
    // which is why the extra field's length is checked below as well.
    const std::size_t second = 30 + 9 + 1; // the first local header, its name and its data
    EXPECT_EQ(local_header(bytes, 0).flags, 0);
    // Bit 11 of the flags says that the name is UTF-8.
    EXPECT_EQ(local_header(bytes, second).flags, 1u << 11);
    EXPECT_EQ(local_header(bytes, 0).extra_length, 0) << "no extra field without ZIP64";
}

TEST(ZipWriter, DosTimes) {
    // DOS time packs hours, minutes and half seconds as 5, 6 and 5 bits, so second 31 becomes 15
    // and reads back as 30. The date packs years since 1980, month and day: 2024 is stored as 44.
    // 315532800 is 1980-01-01 00:00:00 UTC, the lower bound itself, and the upper clamp is
    // 2107-12-31 23:59:58.
    struct Case {
        std::int64_t seconds;
        DosTime time;
    };
    // 2024-02-29 13:45:31 UTC rounds down to :30; before 1980 and after 2107 clamp.
    for (const Case& c :
         {Case{1709214331, {13u << 11 | 45u << 5 | 15u, 44u << 9 | 2u << 5 | 29u}},
          Case{0, EARLIEST_DOS_TIME}, Case{-5, EARLIEST_DOS_TIME}, Case{315532800, EARLIEST_DOS_TIME},
          Case{5000000000000, {23u << 11 | 59u << 5 | 29u, 127u << 9 | 12u << 5 | 31u}}}) {
        EXPECT_EQ(dos_time_from_unix(c.seconds), c.time) << c.seconds;
    }
}

TEST(ZipWriter, TheTimeOnlyChangesTheTimeFields) {
    test::TempDir dir;
    const std::vector<Written> entries = {{"a.txt", bytes_of("a")}, {"b/", {}, 040755}};
    write_archive(dir / "one.zip", entries);
    write_archive(dir / "two.zip", entries, dos_time_from_unix(1709214331));
    const Bytes one = *read_whole_file(dir / "one.zip");
    const Bytes two = *read_whole_file(dir / "two.zip");
    // Equal sizes keep the index valid for both files in the loop below.
    ASSERT_EQ(one.size(), two.size());
    std::vector<std::size_t> differing;
    for (std::size_t i = 0; i < one.size(); ++i) {
        if (one[i] != two[i]) {
            differing.push_back(i);
        }
    }
    // Local headers at 0 and 30 + 5 + 1 carry the time at 10..13; the central records, from 36 + 30 + 2 on
    // and 46 + 5 after that, at 12..15.
    const std::vector<std::size_t> time_fields = {0 + 10, 36 + 10, 68 + 12, 68 + 46 + 5 + 12};
    for (const std::size_t at : differing) {
        EXPECT_TRUE(std::ranges::any_of(time_fields,
                                        [at](std::size_t field) { return at >= field && at < field + 4; }))
            << "byte " << at;
    }
    // Without this the test would also pass if the writer ignored the time, as the loop above
    // would have nothing to check.
    EXPECT_FALSE(differing.empty());
}

// 65,536 entries do not fit the end record's count: the ZIP64 end records carry it.
TEST(ZipWriter, Zip64EndRecordsForMoreThan65535Entries) {
    test::TempDir dir;
    // Both sides of the limit: 65535 is the largest value of a 16-bit count and must still be
    // written, and read, as a plain count.
    for (const std::size_t count : {std::size_t{65535}, std::size_t{65536}}) {
        std::vector<Written> entries;
        for (std::size_t i = 0; i < count; ++i) {
            entries.push_back({"f" + std::to_string(i), {}});
        }
        const auto path = dir / ("n" + std::to_string(count) + ".zip");
        write_archive(path, entries);
        const Bytes bytes = *read_whole_file(path);
        // The ZIP64 locator is 20 bytes long and stands right before the 22-byte end record, so
        // its signature starts 42 bytes from the end. The size check comes first because the
        // unsigned subtraction would wrap on a shorter file.
        const bool has_locator = bytes.size() >= 42 && bytes[bytes.size() - 42] == 0x50 &&
                                 bytes[bytes.size() - 41] == 0x4b && bytes[bytes.size() - 40] == 0x06 &&
                                 bytes[bytes.size() - 39] == 0x07;
        EXPECT_EQ(has_locator, count > 65535) << count;
        auto archive = Archive::open(bytes);
        ASSERT_TRUE(archive);
        EXPECT_EQ(archive->size(), count);
        EXPECT_EQ(archive->info(count - 1).name, "f" + std::to_string(count - 1));
    }
}

// A restarted entry that ends shorter leaves nothing of its first attempt: not inside, not beyond the end.
TEST(ZipWriter, RestartedEntryReplacesWhatWasAppended) {
    test::TempDir dir;
    const auto path = dir / "out.zip";
    const Written entry{"big.bin", bytes_of("final bytes")};
    auto writer = ZipWriter::create(path, EARLIEST_DOS_TIME);
    ASSERT_TRUE(writer);
    EntryHeader header = stored_header(entry);
    ASSERT_TRUE(writer->begin_entry(header));
    // 50 bytes, against the 11 that replace them.
    ASSERT_TRUE(writer->append_data(bytes_of("a first attempt that was longer than the final one")));
    ASSERT_TRUE(writer->restart_data());
    ASSERT_TRUE(writer->append_data(entry.data));
    // Counts from the restart: 11, not 50 + 11.
    EXPECT_EQ(writer->data_written(), entry.data.size());
    ASSERT_TRUE(writer->end_entry(METHOD_STORE, header.crc32));
    ASSERT_TRUE(writer->finish());
    const Bytes bytes = *read_whole_file(path);
    expect_read_back(bytes, {entry});
    // Local header, name, data, central record, name and end record: 123 bytes, with no gap left
    // after the shorter data.
    EXPECT_EQ(bytes.size(), 30 + 7 + 11 + 46 + 7 + 22u);
}

// 4 GiB written to disk and mapped: on Linux only, where that takes seconds rather than Wine's minutes.
#ifndef _WIN32
// An entry of 4 GiB and more: both sizes in the local header's ZIP64 field, the sizes in the central
// record's; the entry after it lies past 4 GiB, so its offset goes there too.
TEST(ZipWriter, Zip64SizesAndOffsetPast4GiB) {
    test::TempDir dir;
    const auto path = dir / "large.zip";
    constexpr std::uint64_t size = (4ull << 30) + 12345;
    const Bytes zeros(1 << 20, 0);
    // The part of the buffer due at this position: 4096 pieces of 1 MiB, then one of 12,345 bytes.
    // The position must stay below size, or the subtraction would wrap.
    const auto piece = [&](std::uint64_t done) {
        return std::span(zeros).first(
            static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), size - done)));
    };
    auto writer = ZipWriter::create(path, EARLIEST_DOS_TIME);
    ASSERT_TRUE(writer);
    // The checksum is still unknown here and goes in as 0; end_entry gets the real one. The full
    // size is given before any data is appended.
    ASSERT_TRUE(writer->begin_entry({"zeros.bin", METHOD_STORE, 0, 0, size, 0100644}));
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < size; done += zeros.size()) {
        // Each call continues from the checksum of the pieces before it, so the result covers the
        // whole entry without holding it in memory.
        crc = libdeflate_crc32(crc, piece(done).data(), piece(done).size());
        ASSERT_TRUE(writer->append_data(piece(done)));
    }
    ASSERT_TRUE(writer->end_entry(METHOD_STORE, crc));
    const Written after{"after.txt", bytes_of("after")};
    // Its local header starts at 30 + 9 + 20 + size = 4,294,979,700, above the 4,294,967,295 that
    // a 32-bit offset can hold.
    ASSERT_TRUE(writer->add(stored_header(after), after.data));
    ASSERT_TRUE(writer->finish());

    // Mapped, so that the 4 GiB need not be copied into a vector. Only the first 64 bytes are
    // copied, enough for the 30-byte header that local_header reads.
    const auto mapped = platform::MappedFile::open(path);
    ASSERT_TRUE(mapped);
    const Bytes start(mapped->bytes().begin(), mapped->bytes().begin() + 64);
    // Two bytes of id, two of length and two sizes of 8 bytes each.
    EXPECT_EQ(local_header(start, 0).extra_length, 20) << "both sizes in the local ZIP64 field";
    auto archive = Archive::open(mapped->bytes());
    ASSERT_TRUE(archive) << to_string(archive.error());
    ASSERT_EQ(archive->size(), 2u);
    EXPECT_EQ(archive->info(0).uncompressed_size, size);
    EXPECT_EQ(archive->info(0).compressed_size, size);
    // Only the small entry is read back, as read_all would gather the whole of the first one in
    // memory.
    EXPECT_EQ(read_all(*archive, 1), after.data) << "found past the 4 GiB offset";
}
#endif

} // namespace
} // namespace zento::zip
