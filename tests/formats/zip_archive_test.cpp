// Index of this file:
//   - fixtures and readers
//   - reading as the reference tools read
//   - extracted trees, names and modes
//   - damage and refusals

#include "common/shell.h"
#include "common/temp_dir.h"
#include "formats/zip_archive.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <stdexcept>

namespace zento::zip {
namespace {

// --- fixtures and readers ---

// The archives of one set of make_zip_fixtures.py, written into a fresh directory; in the Windows build,
// whose tests run under Wine where no Python can be started, made at build time into ZIP_FIXTURE_DIR.
class Fixtures {
public:
    // Points dir_ at the directory that holds the archives of the set and the files they are
    // compared with. The names given to the methods below are relative to it.
    explicit Fixtures(const std::string& set) {
#ifdef ZIP_FIXTURE_DIR
        dir_ = std::filesystem::path(ZIP_FIXTURE_DIR) / set;
#else
        // Both paths are quoted for the shell but the set is not, so a set name has to be a plain
        // word such as tools or own.
        const std::string command = "python3 " + test::shell_quoted(ZIP_FIXTURE_SCRIPT) + " " +
                                    test::shell_quoted(temp_.path().string()) + " " + set;
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("fixture set " + set + " could not be written");
        }
        dir_ = temp_.path();
#endif
    }

    // Returns a fresh copy of the file. The tests keep it in a local variable for as long as they
    // use the archive opened on it, a pattern to follow in new tests.
    std::vector<std::uint8_t> bytes(const std::string& name) const {
        const std::string content = test::read_file(dir_ / platform::path_from_utf8(name));
        return {content.begin(), content.end()};
    }
    std::string text(const std::string& name) const {
        return test::read_file(path(name));
    }
    // Converts from UTF-8 explicitly, since Windows would read a narrow string in the system's
    // code page, and names of archive entries are passed in here as paths.
    std::filesystem::path path(const std::string& name) const {
        return dir_ / platform::path_from_utf8(name);
    }

private:
#ifndef ZIP_FIXTURE_DIR
    // Owns the directory that dir_ points to, and so lives as long as the Fixtures object.
    test::TempDir temp_;
#endif
    std::filesystem::path dir_;
};

// The whole content of entry index, read in chunks of chunk_size bytes.
std::expected<std::string, std::string> read_entry(const Archive& archive, std::size_t index,
                                                   std::size_t chunk_size) {
    // Failures to open and to read both come back as plain words, so the caller cannot tell the
    // stage; failure_of is the function that keeps the stages apart.
    auto reader = archive.open_entry(index);
    if (!reader) {
        return std::unexpected(to_string(reader.error()));
    }
    std::string content;
    std::vector<std::uint8_t> chunk(chunk_size);
    for (;;) {
        const auto count = reader->read(chunk);
        if (!count) {
            return std::unexpected(to_string(count.error()));
        }
        // Only a count of 0 marks the end; a count below chunk_size just leads to another read.
        if (*count == 0) {
            return content;
        }
        content.append(reinterpret_cast<const char*>(chunk.data()), *count);
    }
}

// Every file entry's content, in central-directory order; the methods seen.
struct ArchiveContent {
    std::string data;
    std::set<std::uint16_t> methods;
};

// Joins the files into one string, so a wrong order or a missing entry shows as a difference just
// like a wrong byte. A method is recorded only after its entry was read to the end without an
// error.
ArchiveContent read_files(const Archive& archive, std::size_t chunk_size) {
    ArchiveContent content;
    for (std::size_t i = 0; i < archive.size(); ++i) {
        if (archive.info(i).name.ends_with('/')) {
            continue;
        }
        const auto data = read_entry(archive, i, chunk_size);
        if (!data) {
            // Goes on after a failure, so one run names each entry that cannot be read. The joined
            // data then lacks that entry.
            ADD_FAILURE() << archive.info(i).name << ": " << data.error();
            continue;
        }
        content.data += *data;
        content.methods.insert(archive.info(i).method);
    }
    return content;
}

struct Readable {
    const char* archive;
    std::uint16_t method; // the method of the archive's compressed entries
};

// Compares the joined files of one archive with the file ARCHIVE.expected. A failed ASSERT returns
// from this function only, so the caller still goes on to the next archive.
void expect_matches_reference(const Fixtures& fixtures, const Readable& fixture) {
    SCOPED_TRACE(fixture.archive);
    const auto bytes = fixtures.bytes(fixture.archive);
    const auto archive = Archive::open(bytes);
    ASSERT_TRUE(archive.has_value()) << to_string(archive.error());
    const std::string expected = fixtures.text(std::string(fixture.archive) + ".expected");
    // The result must not depend on the buffer: 777 is odd and lets reads end at uneven positions
    // in the data, while 1048576 can take a small entry in one read.
    for (const std::size_t chunk_size : {std::size_t{8192}, std::size_t{777}, std::size_t{1} << 20}) {
        const ArchiveContent content = read_files(*archive, chunk_size);
        EXPECT_TRUE(content.data == expected) << "content differs with chunks of " << chunk_size;
        // Without this, an archive whose entries were all stored would match although the decoder
        // in question never ran.
        EXPECT_TRUE(content.methods.contains(fixture.method));
    }
}

// --- reading as the reference tools read ---

TEST(ZipArchive, ReadsWhatTheReferenceToolsReadFromTheirArchives) {
    const Fixtures fixtures("tools");
    // The numbers are the Zip format's own: 0 stored, 8 Deflate, 9 Deflate64, 12 bzip2, 14 LZMA.
    // Entries of other methods may be present too, as only the presence of the number is checked.
    const Readable readable[] = {
        {"infozip_deflate.zip", 8},    {"infozip_stored.zip", 0}, {"infozip_bzip2.zip", 12},
        {"infozip_stream.zip", 8},     {"7z_deflate.zip", 8},     {"7z_deflate64.zip", 9},
        {"7z_deflate64_ultra.zip", 9}, {"7z_bzip2.zip", 12},      {"7z_lzma.zip", 14},
        {"7z_lzma_eos.zip", 14},       {"python_stored.zip", 0},  {"python_deflate.zip", 8},
        {"python_bzip2.zip", 12},      {"python_lzma.zip", 14},   {"python_zip64.zip", 8},
    };
    for (const Readable& fixture : readable) {
        expect_matches_reference(fixtures, fixture);
    }
}

TEST(ZipArchive, ReadsZstdXzDescriptorsCommentsZip64AndLongDeflate64Matches) {
    const Fixtures fixtures("own");
    // In the Zip format 93 is Zstandard and 95 is XZ.
    const Readable readable[] = {
        {"own_zstd.zip", 93},          {"own_xz.zip", 95},
        {"own_descriptor.zip", 8},     {"own_comment.zip", 8},
        {"own_zip64_end.zip", 8},      {"own_zip64_extra.zip", 8},
        {"own_deflate64_long.zip", 9}, {"own_deflate_variants.zip", 8},
    };
    for (const Readable& fixture : readable) {
        expect_matches_reference(fixtures, fixture);
    }
    // An archive without entries has to open without an error. It cannot go through
    // expect_matches_reference, which asks for a method among the entries read.
    const auto empty_bytes = fixtures.bytes("own_empty.zip");
    const auto empty = Archive::open(empty_bytes);
    ASSERT_TRUE(empty.has_value()) << to_string(empty.error());
    EXPECT_EQ(empty->size(), 0u);
}

// --- extracted trees, names and modes ---

// The files and the directories (ending in "/") under root, as paths relative to it.
std::set<std::string> tree_of(const std::filesystem::path& root) {
    std::set<std::string> tree;
    // Directories are visited as items of their own, so an empty one is part of the tree too.
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        std::string name;
        // Joining the parts by hand gives forward slashes on every platform, as in the names of
        // Zip entries.
        for (const auto& part : item.path().lexically_relative(root)) {
            name += platform::path_to_utf8(part) + "/";
        }
        // Every part was given a slash, the last one too: the file a/b.txt has become a/b.txt/ and
        // loses the slash here, while a directory keeps it.
        tree.insert(item.is_directory() ? name : name.substr(0, name.size() - 1));
    }
    return tree;
}

// The tree that extracting the archive makes: every entry and the directories above it.
std::set<std::string> tree_of(const Archive& archive) {
    std::set<std::string> tree;
    for (std::size_t i = 0; i < archive.size(); ++i) {
        const std::string& name = archive.info(i).name;
        tree.insert(name);
        // Adds the directories that the name implies, whether or not the archive lists them:
        // a/b/c.txt gives a/ and a/b/. For the directory entry a/b/ the loop stops at the last
        // slash, since the full name is already in the set.
        for (auto slash = name.find('/'); slash != std::string::npos && slash + 1 < name.size();
             slash = name.find('/', slash + 1)) {
            tree.insert(name.substr(0, slash + 1));
        }
    }
    return tree;
}

// The archive's entries against ARCHIVE.tree, its reference extraction: the same tree, the same bytes.
void expect_extracts_as_reference(const Fixtures& fixtures, const std::string& name) {
    SCOPED_TRACE(name);
    const auto bytes = fixtures.bytes(name);
    const auto archive = Archive::open(bytes);
    ASSERT_TRUE(archive.has_value()) << to_string(archive.error());
    const std::string tree = name + ".tree/";
    // Compares sets, so order and repeated names do not count, but a path found on one side only
    // does.
    EXPECT_EQ(tree_of(*archive), tree_of(fixtures.path(tree)));
    for (std::size_t i = 0; i < archive->size(); ++i) {
        const std::string& entry = archive->info(i).name;
        if (entry.ends_with('/')) {
            continue;
        }
        // Uses the entry's name as a path below the tree, so each file is compared by itself and
        // not joined with the others as in expect_matches_reference.
        const std::string expected = fixtures.text(tree + entry);
        for (const std::size_t chunk_size : {std::size_t{8192}, std::size_t{777}}) {
            const auto content = read_entry(*archive, i, chunk_size);
            ASSERT_TRUE(content.has_value()) << entry << ": " << content.error();
            EXPECT_TRUE(*content == expected) << entry << " differs with chunks of " << chunk_size;
        }
    }
}

TEST(ZipArchive, ReadsArchivesOfOtherWritersAsTheirReferenceReadersExtractThem) {
    const Fixtures fixtures("writers");
    // The set has to bring a directory ARCHIVE.tree for each of these names, because the directory
    // iterator in tree_of throws when its root does not exist.
    for (const char* name : {"lzma_end_marker.zip", "bzip2_streams.zip", "python_zip64_prefixed.zip",
                             "python_zip64_appended.zip", "infozip_stub.zip", "infozip_stub_adjusted.zip"}) {
        expect_extracts_as_reference(fixtures, name);
    }
}

TEST(ZipArchive, DecodesNamesFromUtf8Cp437AndUnicodePathFields) {
    const Fixtures fixtures("names");
    for (const char* name :
         {"names_utf8.zip", "names_invalid_utf8.zip", "names_cp437.zip", "names_unicode_path.zip"}) {
        SCOPED_TRACE(name);
        const auto bytes = fixtures.bytes(name);
        const auto archive = Archive::open(bytes);
        ASSERT_TRUE(archive.has_value()) << to_string(archive.error());
        std::vector<std::string> names;
        for (std::size_t i = 0; i < archive->size(); ++i) {
            names.push_back(archive->info(i).name);
        }
        // The file ARCHIVE.names holds one name per line in the order of the entries, so order and
        // number count as well. No entry is opened here, as only the decoding of names is tested.
        EXPECT_EQ(names, test::split_lines(fixtures.text(std::string(name) + ".names")));
    }
}

TEST(ZipArchive, TakesTheUnixModeOnlyFromEntriesMadeOnUnix) {
    const Fixtures fixtures("names");
    const auto bytes = fixtures.bytes("modes.zip");
    const auto archive = Archive::open(bytes);
    ASSERT_TRUE(archive.has_value()) << to_string(archive.error());
    ASSERT_EQ(archive->size(), 2u);
    EXPECT_EQ(archive->info(0).unix_mode, std::optional<std::uint32_t>(0100755));
    // An entry from another system has no mode at all, which a caller can tell from a mode of 0.
    EXPECT_EQ(archive->info(1).unix_mode, std::nullopt);
}

// The three calls in which a failure can show, in the order in which failure_of makes them.
enum class Stage { Open, OpenEntry, Read };

// --- damage and refusals ---

struct Broken {
    const char* archive;
    Stage stage; // where the failure shows
    const char* error;
};

// Opens the archive, opens its first entry, reads it to the end and returns the words of the first
// failure. When that happens at another stage than expected, a prefix names the actual stage, so
// the comparison fails and shows where. Damage to an entry's header or data has to be in the first
// entry, as no other is opened.
std::string failure_of(const std::vector<std::uint8_t>& bytes, Stage stage) {
    const auto archive = Archive::open(bytes);
    if (!archive) {
        return stage == Stage::Open ? to_string(archive.error())
                                    : "open failed: " + to_string(archive.error());
    }
    if (archive->size() == 0) {
        return "no entries";
    }
    auto reader = archive->open_entry(0);
    if (!reader) {
        return stage == Stage::OpenEntry ? to_string(reader.error())
                                         : "open_entry failed: " + to_string(reader.error());
    }
    std::vector<std::uint8_t> chunk(8192);
    for (;;) {
        const auto count = reader->read(chunk);
        if (!count) {
            return stage == Stage::Read ? to_string(count.error())
                                        : "read failed: " + to_string(count.error());
        }
        if (*count == 0) {
            // The whole entry was read and the reader found nothing wrong, which no expected error
            // equals.
            return "no failure";
        }
    }
}

TEST(ZipArchive, DescribesEachDamageAndRefusal) {
    const Fixtures fixtures("broken");
    // The stage is part of what is tested. Damaged central records and overlapping entries are
    // found on opening the archive; the local header, encryption and the method are judged when an
    // entry is opened, so an archive with an encrypted entry still opens. A dictionary that is too
    // large shows at OpenEntry for LZMA but at Read for XZ and Zstandard. In size_too_small.zip
    // and size_too_large.zip the declared size is meant, so the messages name the opposite: the
    // entry is larger or smaller than declared.
    const Broken broken[] = {
        {"not_a_zip.zip", Stage::Open, "invalid Zip archive: Could not find EOCD"},
        {"tiny.zip", Stage::Open, "invalid Zip archive: Could not find EOCD"},
        {"truncated.zip", Stage::Open, "invalid Zip archive: Could not find EOCD"},
        {"multi_disk.zip", Stage::Open, "unsupported Zip archive: Multi-disk archives are not supported"},
        {"multi_disk_zip64.zip", Stage::Open,
         "unsupported Zip archive: Multi-disk archives are not supported"},
        {"bad_central_signature.zip", Stage::Open, "invalid Zip archive: Invalid central directory header"},
        {"central_outside.zip", Stage::Open,
         "invalid Zip archive: Central directory lies outside the archive"},
        {"central_into_end.zip", Stage::Open,
         "invalid Zip archive: Central directory runs into the end of central directory records"},
        {"central_cut.zip", Stage::Open,
         "invalid Zip archive: Central directory header runs past the end of the central directory"},
        {"central_missing_record.zip", Stage::Open,
         "invalid Zip archive: Central directory header runs past the end of the central directory"},
        {"central_junk_before_end.zip", Stage::Open, "invalid Zip archive: Invalid central directory header"},
        {"stub_offsets_moved_twice.zip", Stage::OpenEntry, "invalid Zip archive: Invalid local file header"},
        {"overlap_one_local_header.zip", Stage::Open, "invalid Zip archive: Entries overlap one another"},
        {"overlap_quoted_data.zip", Stage::Open, "invalid Zip archive: Entries overlap one another"},
        {"overlap_directory.zip", Stage::Open,
         "invalid Zip archive: Entry data overlaps the central directory"},
        {"unicode_path_bad_crc.zip", Stage::Open,
         "invalid Zip archive: CRC-32 of the Unicode path extra field does not match the name"},
        {"zip64_extra_short.zip", Stage::Open, "invalid Zip archive: Invalid ZIP64 extra field"},
        {"bad_local_signature.zip", Stage::OpenEntry, "invalid Zip archive: Invalid local file header"},
        {"local_name_too_long.zip", Stage::OpenEntry, "invalid Zip archive: Invalid local file header"},
        {"data_outside.zip", Stage::OpenEntry, "invalid Zip archive: Entry data lies outside the archive"},
        {"method_shrink.zip", Stage::OpenEntry, "unsupported Zip archive: Compression method not supported"},
        {"7z_ppmd.zip", Stage::OpenEntry, "unsupported Zip archive: Compression method not supported"},
        {"encrypted_flag.zip", Stage::OpenEntry,
         "unsupported Zip archive: Password required to decrypt file"},
        {"encrypted_aes_field.zip", Stage::OpenEntry,
         "unsupported Zip archive: Password required to decrypt file"},
        {"7z_aes.zip", Stage::OpenEntry, "unsupported Zip archive: Password required to decrypt file"},
        {"7z_zipcrypto.zip", Stage::OpenEntry, "unsupported Zip archive: Password required to decrypt file"},
        {"infozip_encrypted.zip", Stage::OpenEntry,
         "unsupported Zip archive: Password required to decrypt file"},
        {"lzma_bad_header.zip", Stage::OpenEntry, "invalid Zip archive: Invalid LZMA header"},
        {"lzma_huge_dictionary.zip", Stage::OpenEntry,
         "unsupported Zip archive: Dictionary of the compressed data is too large"},
        {"xz_huge_dictionary.zip", Stage::Read,
         "unsupported Zip archive: Dictionary of the compressed data is too large"},
        {"zstd_huge_window.zip", Stage::Read,
         "unsupported Zip archive: Dictionary of the compressed data is too large"},
        {"lzma_end_marker_early.zip", Stage::Read, "invalid Zip archive: Corrupt compressed data"},
        {"lzma_end_marker_late.zip", Stage::Read, "invalid Zip archive: Corrupt compressed data"},
        {"bzip2_bad_second_stream.zip", Stage::Read, "invalid Zip archive: Corrupt compressed data"},
        {"bzip2_second_stream_cut.zip", Stage::Read, "i/o error: Unexpected end of compressed data"},
        {"stored_bad_crc.zip", Stage::Read, "Invalid checksum"},
        {"deflate_bad_crc.zip", Stage::Read, "Invalid checksum"},
        {"deflate_cut.zip", Stage::Read, "i/o error: Unexpected end of compressed data"},
        {"deflate_corrupt.zip", Stage::Read, "invalid Zip archive: Corrupt compressed data"},
        {"deflate_far_distance.zip", Stage::Read, "invalid Zip archive: Corrupt compressed data"},
        {"size_too_small.zip", Stage::Read, "invalid Zip archive: Entry is larger than its declared size"},
        {"size_too_large.zip", Stage::Read, "invalid Zip archive: Entry is smaller than its declared size"},
    };
    for (const Broken& fixture : broken) {
        EXPECT_EQ(failure_of(fixtures.bytes(fixture.archive), fixture.stage), fixture.error)
            << fixture.archive;
    }
}

// Every kind in words, those that no fixture reaches included.
TEST(ZipArchive, WordsEveryKindOfFailure) {
    // BadZip64EndRecord and DecoderFailed are the kinds without a fixture in the test above. A
    // kind added to ErrorKind needs a row here by hand, since the loop checks only the rows it
    // finds.
    const std::pair<ErrorKind, std::string_view> texts[] = {
        {ErrorKind::NoEndRecord, "invalid Zip archive: Could not find EOCD"},
        {ErrorKind::MultiDisk, "unsupported Zip archive: Multi-disk archives are not supported"},
        {ErrorKind::BadZip64EndRecord, "invalid Zip archive: Invalid ZIP64 end of central directory record"},
        {ErrorKind::CentralDirectoryOutside,
         "invalid Zip archive: Central directory lies outside the archive"},
        {ErrorKind::DirectoryIntoEndRecords,
         "invalid Zip archive: Central directory runs into the end of central directory records"},
        {ErrorKind::BadCentralRecord, "invalid Zip archive: Invalid central directory header"},
        {ErrorKind::RecordPastDirectory,
         "invalid Zip archive: Central directory header runs past the end of the central directory"},
        {ErrorKind::BadZip64Extra, "invalid Zip archive: Invalid ZIP64 extra field"},
        {ErrorKind::BadUnicodePath,
         "invalid Zip archive: CRC-32 of the Unicode path extra field does not match the name"},
        {ErrorKind::OverlappingEntries, "invalid Zip archive: Entries overlap one another"},
        {ErrorKind::EntryInDirectory, "invalid Zip archive: Entry data overlaps the central directory"},
        {ErrorKind::BadLocalHeader, "invalid Zip archive: Invalid local file header"},
        {ErrorKind::DataOutside, "invalid Zip archive: Entry data lies outside the archive"},
        {ErrorKind::Encrypted, "unsupported Zip archive: Password required to decrypt file"},
        {ErrorKind::MethodNotSupported, "unsupported Zip archive: Compression method not supported"},
        {ErrorKind::BadLzmaHeader, "invalid Zip archive: Invalid LZMA header"},
        {ErrorKind::DecoderFailed, "i/o error: Could not start the decompressor"},
        {ErrorKind::CorruptData, "invalid Zip archive: Corrupt compressed data"},
        {ErrorKind::TruncatedData, "i/o error: Unexpected end of compressed data"},
        {ErrorKind::DictionaryTooLarge,
         "unsupported Zip archive: Dictionary of the compressed data is too large"},
        {ErrorKind::TooLarge, "invalid Zip archive: Entry is larger than its declared size"},
        {ErrorKind::TooSmall, "invalid Zip archive: Entry is smaller than its declared size"},
        {ErrorKind::BadChecksum, "Invalid checksum"},
    };
    for (const auto& [kind, text] : texts) {
        EXPECT_EQ(to_string(kind), text) << static_cast<int>(kind);
    }
}

// A checksum can be judged only once the whole entry has been read, so the reader hands out every
// byte first and fails on the read that would otherwise return 0. A caller must therefore not
// accept the data before that final read.
TEST(ZipArchive, DeliversAllDataOfAnEntryBeforeItsChecksumFailsForGood) {
    const Fixtures fixtures("broken");
    const auto bytes = fixtures.bytes("stored_bad_crc.zip");
    const auto archive = Archive::open(bytes);
    ASSERT_TRUE(archive.has_value()) << to_string(archive.error());
    auto reader = archive->open_entry(0);
    ASSERT_TRUE(reader.has_value()) << to_string(reader.error());
    std::vector<std::uint8_t> chunk(8192);
    std::uint64_t delivered = 0;
    for (;;) {
        const auto count = reader->read(chunk);
        if (!count) {
            EXPECT_EQ(to_string(count.error()), "Invalid checksum");
            break;
        }
        // A count of 0 would be a normal end. Stopping here also keeps the loop from running on
        // forever.
        ASSERT_NE(*count, 0u) << "the entry ended without its checksum failing";
        delivered += *count;
    }
    // No byte may be held back: the counts have to add up to the full declared size.
    EXPECT_EQ(delivered, archive->info(0).uncompressed_size);
    // Reads once more after the failure. The reader has to repeat its error, because a 0 here
    // would look like a good end to a caller that tries again.
    const auto again = reader->read(chunk);
    EXPECT_EQ(again.has_value() ? "no failure" : to_string(again.error()), "Invalid checksum")
        << "a failed read must stay failed";
}

} // namespace
} // namespace zento::zip
