/*
 * Tests the making, packing and checking of patches that turn a previous release's files into the
 * new one's. Two small trees are written to a temporary folder; add_patches compares them, appends
 * the patches worth keeping to one file and records in the index where each lies and which content
 * it starts from. Later tests run the whole pack command on the same trees and then give
 * check_patches an index altered after the fact. The index and the patches file describe each
 * other, so most checks read both.
 */
#include "common/content_hash.h"
#include "common/stored_zip.h"
#include "common/temp_dir.h"
#include "common/test_bytes.h"
#include "common/whole_file.h"
#include "formats/release_index.h"
#include "formats/zstd_patch.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "release/command.h"
#include "release/pack.h"
#include "release/patches.h"
#include "release/release_checks.h"
#include "release/verify.h"
#include "release/wording.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace zento::release {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// text with every step-th byte from the first one changed: a library rebuilt for a small fix.
std::string rebuilt(std::string text, std::size_t step) {
    // The XOR with 0x21 changes whatever byte it meets and the length stays the same, so a rebuilt
    // file differs from its base in content alone. For the library of 600,000 bytes and a step of
    // 2000 the positions are 17, 2017 and so on up to 598,017, which makes 300 changed bytes.
    for (std::size_t at = 17; at < text.size(); at += step) {
        text[at] = static_cast<char>(text[at] ^ 0x21);
    }
    return text;
}

// These two must stay above the lists that copy them: objects at namespace scope in one file are
// initialised from top to bottom, and a list placed higher would copy strings not yet constructed.
const std::string LIBRARY = test::noise(600'000, 1);
const std::string DATA = test::noise(200'000, 2);

// The previous release and the new one: one file rebuilt, one the same, one rewritten whole, one new, one
// gone, and a small text changed.
const std::vector<test::StoredEntry> PREVIOUS_FILES = {
    {"bin/app.dll", LIBRARY},      {"data/rewritten.bin", test::noise(100'000, 3)},
    {"data/same.bin", DATA},       {"gone.txt", "the file this release drops"},
    {"readme.txt", "release one"},
};
// Tests reach into these lists by position: NEW_FILES[0] has to remain bin/app.dll, and
// PREVIOUS_FILES[1] data/rewritten.bin. Add new files further down.
const std::vector<test::StoredEntry> NEW_FILES = {
    {"bin/app.dll", rebuilt(LIBRARY, 2000)},
    {"data/rewritten.bin", test::noise(100'000, 4)},
    {"data/same.bin", DATA},
    {"new.txt", "a file the previous release lacks"},
    {"readme.txt", "release two"},
};

void write_tree(const fs::path& root, const std::vector<test::StoredEntry>& files) {
    for (const auto& file : files) {
        // Names hold folders, as in bin/app.dll, which must exist before the file can be written.
        // For a name without a folder the parent is root, so root itself needs no separate step.
        fs::create_directories((root / file.name).parent_path());
        test::write_file(root / file.name, file.data);
    }
}

// The index pack would have written of the tree's entries, each as if stored (its length its size).
index::ReleaseIndex index_of(std::span<const PackEntry> entries) {
    index::ReleaseIndex made;
    std::uint64_t offset = 0;
    for (const PackEntry& entry : entries) {
        index::IndexEntry indexed{.name = entry.name, .mode = entry.unix_mode};
        // A name ending in a slash is a folder: it keeps its name and mode but gets no size, hash
        // or offset, and takes no room in the package.
        if (!entry.name.ends_with('/')) {
            const auto content = read_whole_file(entry.source);
            EXPECT_TRUE(content);
            indexed.size = entry.size;
            indexed.hash = content_hash(*content);
            indexed.offset = offset;
            indexed.length = entry.size;
            // The extra 100 keeps the entries from touching, so an offset cannot be had by adding
            // up sizes alone. An entry of 600,000 bytes at offset 0 puts the next one at 600,100,
            // and the last gap counts into package_size.
            offset += entry.size + 100;
        }
        made.entries.push_back(std::move(indexed));
    }
    made.package_size = offset;
    return made;
}

// The reference points into made.entries, so the index passed in must outlive it; do not pass a
// temporary.
const index::IndexEntry& entry_named(const index::ReleaseIndex& made, std::string_view name) {
    const auto found = std::ranges::find(made.entries, name, &index::IndexEntry::name);
    EXPECT_NE(found, made.entries.end()) << name;
    return *found;
}

enum class From { Folder, Package };

// One temporary folder with the previous release as a folder and as a package, the new release,
// and an empty out folder. tree and index describe the new folder as it was when scanned. A test
// that changes a file there has to scan again and build the index again, unless the mismatch is
// what it tests.
struct Release {
    test::TempDir dir;
    ReleaseTree tree;
    index::ReleaseIndex index;

    Release() {
        write_tree(dir / "previous", PREVIOUS_FILES);
        const Bytes zip = test::stored_zip(PREVIOUS_FILES);
        test::write_file(dir / "previous.zip", std::string(zip.begin(), zip.end()));
        write_tree(dir / "new", NEW_FILES);
        auto scanned = scan_release(dir / "new");
        EXPECT_TRUE(scanned);
        tree = std::move(*scanned);
        index = index_of(tree.entries);
        fs::create_directories(dir / "out");
    }

    std::expected<PreviousRelease, PackFailure> previous(From from) const {
        return from == From::Folder ? PreviousRelease::of_folder(dir / "previous")
                                    : PreviousRelease::of_package(dir / "previous.zip");
    }

    // add_patches into out/zento-2.zip.patches, placed when made.
    std::expected<PatchSummary, PackFailure> patch(From from, PatchingOptions options = {}) {
        // A previous release that cannot be opened is returned as the failure here, before
        // anything is created in the out folder.
        auto release = previous(from);
        if (!release) {
            return std::unexpected(release.error());
        }
        auto folder = platform::Directory::open(dir / "out");
        EXPECT_TRUE(folder);
        auto out = PartialFile::create(*folder, "zento-2.zip.patches");
        EXPECT_TRUE(out);
        // add_patches writes its results into index as well as into the file, which is why tests
        // look at release.index after this call. A second call would start from an index already
        // changed.
        auto made = add_patches(index, tree.entries, *release, *out, "zento-2.zip.patches", options);
        if (made) {
            EXPECT_TRUE(out->place());
        }
        return made;
    }

    Bytes patches_file() const {
        auto bytes = read_whole_file(dir / "out" / "zento-2.zip.patches");
        EXPECT_TRUE(bytes);
        return bytes.value_or(Bytes{});
    }
};

// Takes the form of the previous release as its parameter, so a folder and a package of the same
// files are held to exactly the same result.
class PatchesFrom : public testing::TestWithParam<From> {};

// Only the rebuilt library gets a patch: the rewritten file's would be as large as it is, the same file
// needs none, the new one has nothing to patch from, and the small text's entry is smaller than any patch.
TEST_P(PatchesFrom, PatchesTheChangedFilesWhereThatPays) {
    Release release;
    const auto made = release.patch(GetParam());
    ASSERT_TRUE(made) << describe(made.error());
    EXPECT_EQ(made->compared, 3u); // app.dll, rewritten.bin, readme.txt
    EXPECT_EQ(made->kept, 1u);

    const Bytes patches = release.patches_file();
    EXPECT_EQ(made->bytes, patches.size());
    ASSERT_TRUE(release.index.patches);
    EXPECT_EQ(release.index.patches->file, "zento-2.zip.patches");
    EXPECT_EQ(release.index.patches->size, patches.size());

    const index::IndexEntry& library = entry_named(release.index, "bin/app.dll");
    ASSERT_TRUE(library.patch);
    EXPECT_EQ(library.patch->from, content_hash(bytes_of(LIBRARY)));
    // With a single patch kept, it starts at 0 and fills the whole file, so the file's bytes can
    // be handed to apply_patch below without cutting out a part.
    EXPECT_EQ(library.patch->offset, 0u);
    EXPECT_EQ(library.patch->length, patches.size());
    // index_of sets the length to the full 600,000 bytes, so the patch for 300 changed bytes may
    // take 60,000 at most.
    EXPECT_LE(library.patch->length, library.length / 10);
    Bytes applied(library.size);
    ASSERT_TRUE(patch::apply_patch(bytes_of(LIBRARY), patches, applied));
    EXPECT_EQ(applied, bytes_of(NEW_FILES[0].data));

    for (const std::string_view name : {"data/rewritten.bin", "data/same.bin", "new.txt", "readme.txt"}) {
        EXPECT_FALSE(entry_named(release.index, name).patch) << name;
    }
    // What the updater will read: the index with its patches parses back as written.
    const std::string text = index::index_text(release.index);
    // Equality after parsing covers the patch members too, so a field the writer drops or the
    // parser reads differently shows up here.
    const auto parsed = index::parse_index(bytes_of(text));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, release.index);
}

INSTANTIATE_TEST_SUITE_P(Previous, PatchesFrom, testing::Values(From::Folder, From::Package),
                         [](const testing::TestParamInfo<From>& from) {
                             // The returned word ends the test's name, giving Folder and Package
                             // in place of the bare numbers 0 and 1.
                             return from.param == From::Folder ? "Folder" : "Package";
                         });

// Several patches lie one after another in the entries' order, the same bytes on one thread as on many.
TEST(AddPatches, WritesThePatchesInTheEntriesOrderOnAnyNumberOfThreads) {
    // The results are copied out of each pass, because the Release they come from ends with the
    // loop body.
    std::vector<Bytes> files;
    std::vector<index::ReleaseIndex> indexes;
    for (const unsigned threads : {1u, 4u}) {
        Release release;
        // Replaces the rewritten file by a light change of its previous content, 34 bytes in
        // 100,000, and the next line changes 67 bytes of same.bin. Together with the library that
        // gives three files worth a patch, enough for an order to show.
        test::write_file(release.dir / "new" / "data" / "rewritten.bin",
                         rebuilt(PREVIOUS_FILES[1].data, 3000));
        test::write_file(release.dir / "new" / "data" / "same.bin", rebuilt(DATA, 3000));
        auto scanned = scan_release(release.dir / "new");
        ASSERT_TRUE(scanned);
        release.tree = std::move(*scanned);
        // Hashes and sizes must come from the files just written; the index made in the
        // constructor still describes the old ones, and add_patches would refuse them.
        release.index = index_of(release.tree.entries);
        const auto made = release.patch(From::Folder, PatchingOptions{.threads = threads});
        ASSERT_TRUE(made) << describe(made.error());
        EXPECT_EQ(made->kept, 3u);
        files.push_back(release.patches_file());
        indexes.push_back(release.index);
    }
    EXPECT_EQ(files[0], files[1]);
    EXPECT_EQ(indexes[0], indexes[1]);
    // at is where the next patch has to begin. Lengths of 300, 40 and 60 would need offsets 0, 300
    // and 340 and a file of 400 bytes, so a gap, an overlap or a stray tail fails one of these
    // checks.
    std::uint64_t at = 0;
    for (const std::string_view name : {"bin/app.dll", "data/rewritten.bin", "data/same.bin"}) {
        const auto& patched = *entry_named(indexes[0], name).patch;
        EXPECT_EQ(patched.offset, at) << name;
        at += patched.length;
    }
    EXPECT_EQ(at, files[0].size());
    // from is the hash of the content the patch is applied to, the previous file, and not of what
    // it produces.
    EXPECT_EQ(entry_named(indexes[0], "data/same.bin").patch->from, content_hash(bytes_of(DATA)));
}

TEST(AddPatches, WritesNoPatchesMemberWhenNoneIsKept) {
    Release release;
    // With so small a ratio even the library's patch, kept under the default options, is dropped.
    const auto made = release.patch(From::Folder, PatchingOptions{.keep_ratio = 0.001});
    ASSERT_TRUE(made) << describe(made.error());
    EXPECT_EQ(made->kept, 0u);
    EXPECT_FALSE(release.index.patches);
    // The helper places the file even when nothing was written to it, so it exists and is empty.
    // That pack leaves no such file behind is tested separately below.
    EXPECT_TRUE(release.patches_file().empty());
}

TEST(AddPatches, RefusesAFileThatIsNotWhatTheIndexSays) {
    Release release;
    // The index was made from a library changed at every 2000th byte, and the file now has every
    // 1000th changed. As the size is equal, only the hash can tell them apart.
    test::write_file(release.dir / "new" / "bin" / "app.dll", rebuilt(LIBRARY, 1000)); // the same size
    auto scanned = scan_release(release.dir / "new");
    ASSERT_TRUE(scanned);
    // Only the tree is renewed. Building the index again as well would make the two agree and
    // leave nothing to refuse.
    release.tree = std::move(*scanned);
    const auto made = release.patch(From::Folder);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind, PackError::Compress);
    const PackEntry& library = *std::ranges::find(release.tree.entries, "bin/app.dll", &PackEntry::name);
    EXPECT_EQ(describe(made.error()),
              platform::path_to_utf8(library.source) + " changed while it was packed; nothing written");
}

TEST(AddPatches, RefusesAPreviousPackageEntryThatFailsItsChecksum) {
    Release release;
    Bytes zip = test::stored_zip(PREVIOUS_FILES);
    // Sixteen bytes from inside the library serve to find its data in the stored package. Flipping
    // a bit there leaves names, sizes and directory as they were, so the package still opens and
    // the failure is tied to the one file, which the message names.
    const Bytes marker = bytes_of(LIBRARY.substr(1000, 16));
    const auto at = std::search(zip.begin(), zip.end(), marker.begin(), marker.end());
    ASSERT_NE(at, zip.end());
    *at ^= 1;
    test::write_file(release.dir / "previous.zip", std::string(zip.begin(), zip.end()));
    const auto made = release.patch(From::Package);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind, PackError::PreviousFile);
    EXPECT_EQ(describe(made.error()),
              "the previous release's file bin/app.dll: Invalid checksum; nothing written");
}

TEST(AddPatches, StopsWhenTheProgressSaysSo) {
    Release release;
    Progress progress;
    // Stops at the first time of asking. The result must then be a failure, Interrupted, and not a
    // summary of the patches made so far.
    progress.stop = [] { return true; };
    const auto made = release.patch(From::Folder, PatchingOptions{.progress = &progress});
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind, PackError::Interrupted);
}

// pack itself: release 2 against release 1, given as its folder or as its package.
struct PackedPair {
    test::TempDir dir;

    PackedPair() {
        write_tree(dir / "v1", PREVIOUS_FILES);
        write_tree(dir / "v2", NEW_FILES);
    }

    // version names both the folder to pack and the package: v1 reads the folder v1 and gives
    // zento-v1.zip. The files written to out take their names from the last part of the URL, so
    // the names the tests look for must change along with it.
    PackOptions options(const std::string& version, const fs::path& out) const {
        PackOptions given;
        given.new_dir = dir / version;
        given.url = "https://updates.example/files/zento-" + version + ".zip";
        given.out_dir = out;
        given.exe = "readme.txt"; // the file an update starts: any file of the release
        given.quiet = true;
        return given;
    }

    // The expectation prints what pack wrote to err, and the code is returned as well so that a
    // caller can assert on it and stop before reading files that were not written. The summary
    // arrives on out even though quiet is set.
    int pack(const PackOptions& given, std::string* summary = nullptr) const {
        std::ostringstream out;
        std::ostringstream err;
        const int code = run_pack(given, out, err);
        EXPECT_EQ(code, EXIT_OK) << err.str();
        if (summary != nullptr) {
            *summary = out.str();
        }
        return code;
    }

    index::ReleaseIndex index_in(const fs::path& out, const std::string& version) const {
        const auto text = read_whole_file(out / ("zento-" + version + ".zip.index"));
        EXPECT_TRUE(text);
        auto parsed = index::parse_index(text.value_or(Bytes{}));
        EXPECT_TRUE(parsed);
        return parsed.value_or(index::ReleaseIndex{});
    }
};

TEST(PackPatches, PackWritesThePatchesFileTheIndexNames) {
    PackedPair pair;
    // Release 1 has to be packed first, since the package round below reads its zento-v1.zip from
    // out1.
    ASSERT_EQ(pair.pack(pair.options("v1", pair.dir / "out1")), EXIT_OK);
    for (const From from : {From::Folder, From::Package}) {
        const fs::path out = pair.dir / (from == From::Folder ? "by-folder" : "by-package");
        PackOptions given = pair.options("v2", out);
        // Each round names the previous release in one way only and writes to its own folder, so
        // the files of the first round cannot satisfy the checks of the second.
        if (from == From::Folder) {
            given.previous_dir = pair.dir / "v1";
        } else {
            given.previous_package = pair.dir / "out1" / "zento-v1.zip";
        }
        std::string summary;
        ASSERT_EQ(pair.pack(given, &summary), EXIT_OK);
        const auto patches = read_whole_file(out / "zento-v2.zip.patches");
        ASSERT_TRUE(patches);
        EXPECT_NE(summary.find("patches:   1 files, " + std::to_string(patches->size()) + " bytes\n"),
                  std::string::npos)
            << summary;

        const index::ReleaseIndex written = pair.index_in(out, "v2");
        ASSERT_TRUE(written.patches);
        EXPECT_EQ(written.patches->file, "zento-v2.zip.patches");
        EXPECT_EQ(written.patches->size, patches->size());
        const index::IndexEntry& library = entry_named(written, "bin/app.dll");
        ASSERT_TRUE(library.patch);
        EXPECT_EQ(library.patch->from, content_hash(bytes_of(LIBRARY)));
        Bytes applied(library.size);
        // The part is cut out by the offset and length in the written index, so wrong numbers
        // there fail as surely as a wrong patch.
        ASSERT_TRUE(patch::apply_patch(
            bytes_of(LIBRARY), std::span(*patches).subspan(library.patch->offset, library.patch->length),
            applied));
        EXPECT_EQ(applied, bytes_of(NEW_FILES[0].data));
        EXPECT_EQ(
            std::ranges::count_if(written.entries, [](const auto& entry) { return entry.patch.has_value(); }),
            1);
    }
}

// Against itself nothing changed: no patch, no patches file, no leftover partial file.
TEST(PackPatches, PackAgainstTheSameReleaseWritesNoPatchesFile) {
    PackedPair pair;
    PackOptions given = pair.options("v2", pair.dir / "out");
    given.previous_dir = pair.dir / "v2";
    ASSERT_EQ(pair.pack(given), EXIT_OK);
    EXPECT_FALSE(pair.index_in(pair.dir / "out", "v2").patches);
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(pair.dir / "out")) {
        names.push_back(platform::path_to_utf8(item.path().filename()));
    }
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared with the exact list.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"manifest.json", "zento-v2.zip", "zento-v2.zip.index"}));
}

// check_patches on an index changed after pack wrote it: what the parser cannot tell from the text alone.
TEST(CheckPatches, RefusesAPatchThatDoesNotGiveTheIndexedContent) {
    Release release;
    // This has to run first: it enters the patch into release.index and places the file read on
    // the next line.
    ASSERT_TRUE(release.patch(From::Folder));
    const Bytes patches = release.patches_file();
    auto previous = PreviousRelease::of_folder(release.dir / "previous");
    ASSERT_TRUE(previous);
    const auto checked = check_patches(release.index, patches, &*previous);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->patches, 1u);
    EXPECT_EQ(checked->applied, 1u);

    // A position and not a reference is kept, because each case below alters its own copy of the
    // index.
    const std::size_t library = static_cast<std::size_t>(
        std::ranges::find(release.index.entries, "bin/app.dll", &index::IndexEntry::name) -
        release.index.entries.begin());
    struct Case {
        std::string label;
        void (*change)(index::IndexEntry&);
        PatchesCheckError expected;
    };
    // With another hash the patch still applies, but its result no longer matches, hence Content.
    // One byte less cuts the frame short. With another size the index expects 600,001 bytes where
    // the frame gives 600,000, and that too is reported as NotAFrame although the bytes themselves
    // are right.
    for (const Case& c : {
             Case{"another hash", [](index::IndexEntry& entry) { entry.hash[0] ^= 1; },
                  PatchesCheckError::Content},
             Case{"one byte less of the patch", [](index::IndexEntry& entry) { entry.patch->length -= 1; },
                  PatchesCheckError::NotAFrame},
             Case{"another size", [](index::IndexEntry& entry) { entry.size += 1; },
                  PatchesCheckError::NotAFrame},
         }) {
        // A fresh copy for each case keeps one change from showing in the next.
        index::ReleaseIndex changed = release.index;
        c.change(changed.entries[library]);
        const auto refused = check_patches(changed, patches, &*previous);
        ASSERT_FALSE(refused) << c.label;
        EXPECT_EQ(refused.error().kind, c.expected) << c.label;
        EXPECT_EQ(refused.error().name, "bin/app.dll") << c.label;
    }
}

} // namespace
} // namespace zento::release
