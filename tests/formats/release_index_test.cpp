/*
 * Checks the release index against one fixed text in both directions, then damages that text piece
 * by piece. sample() builds an index in memory and SAMPLE_TEXT spells out the same index as JSON,
 * so writer and parser are each held against a constant and not only against each other. The
 * refusal cases change one piece of SAMPLE_TEXT and compare the error's kind, the path of the
 * member and the name of the entry. A change to sample() therefore needs the same change in
 * SAMPLE_TEXT, and often in the pieces and entry numbers of those cases.
 */
#include "common/test_bytes.h"
#include "formats/release_index.h"

#include <gtest/gtest.h>

namespace zento::index {
namespace {

// Views the characters as bytes without copying them, so the text must outlive the span. The
// callers pass strings that live on past the call of parse_index.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Repeats one byte over the whole hash, which makes its hexadecimal form easy to write by hand:
// filled(0x11) is the digit 1 written 64 times, the constant H1.
ContentHash filled(std::uint8_t byte) {
    ContentHash hash;
    hash.fill(byte);
    return hash;
}

// The hexadecimal forms of filled(0x11), filled(0x22), filled(0x33) and filled(0xaa). HA is in
// lower case because the written text is compared character by character.
const std::string H1 = std::string(64, '1');
const std::string H2 = std::string(64, '2');
const std::string H3 = std::string(64, '3');
const std::string HA = std::string(64, 'a');

// An index with a directory, a stored file, a chunked Zstandard file with a patch and the statement file.
ReleaseIndex sample() {
    // The chunking stays at the defaults of ReleaseIndex. SAMPLE_TEXT spells those defaults out,
    // and own_chunking has to accept them after parsing.
    ReleaseIndex index;
    // The last data ends at 3200 + 20 = 3220, well inside these 10000 bytes. A refusal case
    // crosses the limit by moving that entry to 9990, where it would end at 10010.
    index.package_size = 10000;
    // The one patch covers bytes 0 to 499, exactly the whole patches file, so a shift by a single
    // byte already leads outside.
    index.patches = PatchesFile{"zento-1.1.zip.patches", 500};
    // The refusal cases count on this order in their paths, entries[0] to entries[3]. Modes are
    // octal here and decimal in the text: 040755 is 16877, 0100644 is 33188 and 0100755 is 33261.
    // The chunks of bin/big.dll have to add up to the entry: 5000000 + 4000000 = 9000000 in size,
    // 1000 + 2000 = 3000 in length.
    index.entries = {
        IndexEntry{.name = "bin/", .mode = 040755},
        IndexEntry{.name = "bin/\xc3\xa9t\xc3\xa9 \"q\".txt",
                   .mode = 0100644,
                   .size = 5,
                   .hash = filled(0x11),
                   .method = 0,
                   .offset = 40,
                   .length = 5},
        IndexEntry{.name = "bin/big.dll",
                   .mode = 0100755,
                   .size = 9000000,
                   .hash = filled(0x22),
                   .method = 93,
                   .offset = 100,
                   .length = 3000,
                   .chunks = {Chunk{5000000, filled(0x33), 1000}, Chunk{4000000, filled(0xaa), 2000}},
                   .patch = Patch{filled(0x33), 0, 500}},
        IndexEntry{.name = ".zento-installed-release",
                   .mode = 0100644,
                   .size = 27,
                   .hash = filled(0xaa),
                   .method = 8,
                   .offset = 3200,
                   .length = 20},
    };
    return index;
}

// sample() as index_text writes it, every member in its place.
const std::string SAMPLE_TEXT =
    "{\"zento-index\":1,\n"
    "\"package\":{\"size\":10000},\n"
    "\"chunking\":{\"name\":\"gear-splitmix64-1\",\"min\":262144,\"average\":1048576,\"max\":4194304},\n"
    "\"patches\":{\"file\":\"zento-1.1.zip.patches\",\"size\":500},\n"
    "\"entries\":[\n"
    "{\"name\":\"bin/\",\"mode\":16877},\n"
    "{\"name\":\"bin/\xc3\xa9t\xc3\xa9 \\\"q\\\".txt\",\"mode\":33188,\"size\":5,\"hash\":\"" +
    H1 +
    "\",\"method\":0,\"offset\":40,\"length\":5},\n"
    "{\"name\":\"bin/big.dll\",\"mode\":33261,\"size\":9000000,\"hash\":\"" +
    H2 + "\",\"method\":93,\"offset\":100,\"length\":3000,\"chunks\":[{\"size\":5000000,\"hash\":\"" + H3 +
    "\",\"length\":1000},{\"size\":4000000,\"hash\":\"" + HA + "\",\"length\":2000}],\"patch\":{\"from\":\"" +
    H3 +
    "\",\"offset\":0,\"length\":500}},\n"
    "{\"name\":\".zento-installed-release\",\"mode\":33188,\"size\":27,\"hash\":\"" +
    HA +
    "\",\"method\":8,\"offset\":3200,\"length\":20}\n"
    "]}\n";

TEST(ReleaseIndex, WritesTheTextAndParsesItBack) {
    // The layout counts too: the order of the members, the line breaks and the escaped quotes are
    // part of the expected text.
    EXPECT_EQ(index_text(sample()), SAMPLE_TEXT);
    const auto parsed = parse_index(bytes_of(SAMPLE_TEXT));
    ASSERT_TRUE(parsed) << static_cast<int>(parsed.error().kind) << " " << parsed.error().where;
    EXPECT_EQ(*parsed, sample());
    EXPECT_TRUE(own_chunking(parsed->chunking));
}

TEST(ReleaseIndex, AnIndexWithoutPatchesOrEntriesParses) {
    // The members stand in another order than index_text writes them, one of them is unknown and
    // patches is left out; none of this is an error.
    const std::string text = "{\"zento-index\":1,\"package\":{\"size\":22},\"entries\":[],\"unknown\":[1],"
                             "\"chunking\":{\"name\":\"other\",\"min\":1,\"average\":2,\"max\":3}}";
    const auto parsed = parse_index(bytes_of(text));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->package_size, 22u);
    EXPECT_FALSE(parsed->patches);
    EXPECT_TRUE(parsed->entries.empty());
    // Foreign chunking parameters parse without an error, and it is left to own_chunking to tell
    // them from the program's own.
    EXPECT_FALSE(own_chunking(parsed->chunking));
    // Without patches the writer leaves that member out altogether, while entries is written even
    // when empty, since a text without it is refused as Missing.
    const std::string written = index_text(ReleaseIndex{.package_size = 22});
    EXPECT_EQ(written,
              "{\"zento-index\":1,\n\"package\":{\"size\":22},\n\"chunking\":{\"name\":\"gear-"
              "splitmix64-1\",\"min\":262144,\"average\":1048576,\"max\":4194304},\n\"entries\":[\n]}\n");
}

// Each case makes one change to a text that parses, so the error can come from that change alone.
// The piece to replace occurs exactly once in SAMPLE_TEXT; a new case has to keep to that, taking
// in neighbouring members where a short piece would be ambiguous.
TEST(ReleaseIndex, RefusesWhatIsNotSound) {
    const std::string big = "\"name\":\"bin/big.dll\"";
    struct Case {
        std::string_view what;
        std::string from;
        std::string to;
        IndexErrorKind kind;
        // Indexes in the path count from 0; the path is empty for a text that is no JSON.
        std::string_view where;
        // The name after JSON unescaping, given even when the name itself is what is refused.
        std::string_view entry;
    };
    // Several numbers miss a limit by one: 4294967296 is 2 to the 32nd, chunk sizes of 5000000 +
    // 3999999 fall one short of 9000000, and lengths of 1000 + 2001 exceed 3000. The offset
    // 18446744073709551615 plus the length 20 wraps round to 19 in 64 bits, so a check of the
    // plain sum would accept it. The empty chunk leaves both sums right and is refused for being
    // empty. The repeated name is spelled with Unicode escapes, so names have to be compared after
    // decoding.
    const Case cases[] = {
        {"another version", "\"zento-index\":1", "\"zento-index\":2", IndexErrorKind::Version, "zento-index",
         ""},
        {"no version", "\"zento-index\":1", "\"zento-index\":\"1\"", IndexErrorKind::Missing, "zento-index",
         ""},
        {"package size a string", "{\"size\":10000}", "{\"size\":\"10000\"}", IndexErrorKind::Missing,
         "package.size", ""},
        {"no chunking", "\"chunking\"", "\"chunk\"", IndexErrorKind::Missing, "chunking", ""},
        {"chunking size above 32 bits", "\"max\":4194304", "\"max\":4294967296", IndexErrorKind::Missing,
         "chunking.max", ""},
        {"negative offset", "\"offset\":40", "\"offset\":-40", IndexErrorKind::Missing, "entries[1].offset",
         "bin/\xc3\xa9t\xc3\xa9 \"q\".txt"},
        {"a hash too short", "\"hash\":\"" + H1, "\"hash\":\"" + H1.substr(1), IndexErrorKind::BadHash,
         "entries[1].hash", "bin/\xc3\xa9t\xc3\xa9 \"q\".txt"},
        {"a chunk's hash not hex", "\"hash\":\"" + HA + "\",\"length\":2000",
         "\"hash\":\"" + std::string(63, 'a') + "x\",\"length\":2000", IndexErrorKind::BadHash,
         "entries[2].chunks[1].hash", "bin/big.dll"},
        {"a name that climbs", big, "\"name\":\"bin/../../big.dll\"", IndexErrorKind::BadName,
         "entries[2].name", "bin/../../big.dll"},
        {"an absolute name", big, "\"name\":\"/bin/big.dll\"", IndexErrorKind::BadName, "entries[2].name",
         "/bin/big.dll"},
        {"a backslash", big, "\"name\":\"bin\\\\big.dll\"", IndexErrorKind::BadName, "entries[2].name",
         "bin\\big.dll"},
        {"a drive", big, "\"name\":\"C:big.dll\"", IndexErrorKind::BadName, "entries[2].name", "C:big.dll"},
        {"an empty level", big, "\"name\":\"bin//big.dll\"", IndexErrorKind::BadName, "entries[2].name",
         "bin//big.dll"},
        {"a dot level", big, "\"name\":\"./big.dll\"", IndexErrorKind::BadName, "entries[2].name",
         "./big.dll"},
        {"a control character", big, "\"name\":\"bin/big\\u0001.dll\"", IndexErrorKind::BadName,
         "entries[2].name", "bin/big\x01.dll"},
        {"an empty name", "\"name\":\"bin/\"", "\"name\":\"\"", IndexErrorKind::BadName, "entries[0].name",
         ""},
        {"a name twice", big, "\"name\":\"bin/\\u00e9t\\u00e9 \\\"q\\\".txt\"", IndexErrorKind::DuplicateName,
         "entries[2].name", "bin/\xc3\xa9t\xc3\xa9 \"q\".txt"},
        {"a directory with data", "\"name\":\"bin/\",\"mode\":16877",
         "\"name\":\"bin/\",\"mode\":16877,\"size\":0", IndexErrorKind::DirectoryData, "entries[0].size",
         "bin/"},
        {"an unknown method", "\"method\":8", "\"method\":14", IndexErrorKind::BadMethod, "entries[3].method",
         ".zento-installed-release"},
        {"data beyond the package", "\"offset\":3200", "\"offset\":9990", IndexErrorKind::OutsidePackage,
         "entries[3].offset", ".zento-installed-release"},
        {"an offset that wraps", "\"offset\":3200", "\"offset\":18446744073709551615",
         IndexErrorKind::OutsidePackage, "entries[3].offset", ".zento-installed-release"},
        {"stored but shorter", "\"method\":0,\"offset\":40,\"length\":5",
         "\"method\":0,\"offset\":40,\"length\":4", IndexErrorKind::StoredLength, "entries[1].length",
         "bin/\xc3\xa9t\xc3\xa9 \"q\".txt"},
        {"chunk sizes short of the size", "\"size\":4000000", "\"size\":3999999", IndexErrorKind::ChunkSums,
         "entries[2].chunks", "bin/big.dll"},
        {"chunk lengths beyond the length", "\"length\":2000", "\"length\":2001", IndexErrorKind::ChunkSums,
         "entries[2].chunks[1]", "bin/big.dll"},
        {"an empty chunk", "{\"size\":4000000",
         "{\"size\":0,\"hash\":\"" + H1 + "\",\"length\":0},{\"size\":4000000", IndexErrorKind::ChunkSums,
         "entries[2].chunks[1]", "bin/big.dll"},
        {"chunks of a deflated entry", "\"method\":93", "\"method\":8", IndexErrorKind::ChunkedMethod,
         "entries[2].chunks", "bin/big.dll"},
        {"a chunk no object", "[{\"size\":5000000", "[7,{\"size\":5000000", IndexErrorKind::Missing,
         "entries[2].chunks[0]", "bin/big.dll"},
        {"patches beside in a folder", "\"file\":\"zento-1.1.zip.patches\"", "\"file\":\"up/zento.patches\"",
         IndexErrorKind::PatchesName, "patches.file", ""},
        {"patches up a level", "\"file\":\"zento-1.1.zip.patches\"", "\"file\":\"..\"",
         IndexErrorKind::PatchesName, "patches.file", ""},
        {"patches on a drive", "\"file\":\"zento-1.1.zip.patches\"", "\"file\":\"C:x\"",
         IndexErrorKind::PatchesName, "patches.file", ""},
        {"a patch without patches", "\"patches\":{\"file\":\"zento-1.1.zip.patches\",\"size\":500},\n", "",
         IndexErrorKind::NoPatchesFile, "entries[2].patch", "bin/big.dll"},
        {"a patch beyond the patches", "\"offset\":0,\"length\":500", "\"offset\":1,\"length\":500",
         IndexErrorKind::OutsidePatches, "entries[2].patch", "bin/big.dll"},
        {"an entry no object", "\n{\"name\":\"bin/\",\"mode\":16877},", "\n[],", IndexErrorKind::Missing,
         "entries[0]", ""},
        {"a text cut short", "\"entries\":[", "\"entries\":{\"a\":[", IndexErrorKind::Json, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = test::replaced(SAMPLE_TEXT, c.from, c.to);
        const auto parsed = parse_index(bytes_of(text));
        // Stops at a text that parses, because the lines below read an error that would not exist.
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().kind, c.kind);
        EXPECT_EQ(parsed.error().where, c.where);
        EXPECT_EQ(parsed.error().entry, c.entry);
    }
}

TEST(ReleaseIndex, RefusesTextsThatAreNoIndex) {
    struct Case {
        std::string text;
        IndexErrorKind kind;
    };
    // An array is well-formed JSON but no object and counts as Missing, as does an object without
    // entries. The last text is one byte over INDEX_LIMIT and holds only spaces, which is no JSON
    // either, so TooLong shows that the length is judged first.
    const Case cases[] = {
        {"", IndexErrorKind::Json},
        {"[1]", IndexErrorKind::Missing},
        {"{\"zento-index\":1,\"package\":{\"size\":1},\"chunking\":{\"name\":\"x\",\"min\":1,\"average\":1,"
         "\"max\":1}}",
         IndexErrorKind::Missing},
        {std::string(INDEX_LIMIT + 1, ' '), IndexErrorKind::TooLong},
    };
    for (const Case& c : cases) {
        // Cut to 40 characters, or the case of INDEX_LIMIT + 1 spaces would flood the trace of a
        // failure.
        SCOPED_TRACE(c.text.substr(0, 40));
        const auto parsed = parse_index(bytes_of(c.text));
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().kind, c.kind);
    }
}

TEST(ReleaseIndex, FileNamesBesideThePackage) {
    // The suffix follows the full package name, .zip included.
    EXPECT_EQ(index_file_name("zento-1.1.zip"), "zento-1.1.zip.index");
    EXPECT_EQ(patches_file_name("zento-1.1.zip"), "zento-1.1.zip.patches");
}

} // namespace
} // namespace zento::index
