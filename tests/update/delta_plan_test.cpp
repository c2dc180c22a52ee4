// The plan of an update by the release index: what each entry's installed file leaves to do, the ranges
// that takes, and when the whole package is fetched instead.
#include "update/delta_plan.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace zento::delta {
namespace {

namespace fs = std::filesystem;

// Repeats one byte over the whole hash, so two hashes are equal exactly when their fill bytes are.
// A small number can then stand for a content: 1 for the entry's own, 7 for the file a patch
// starts from, 11 and 12 for the two chunks.
ContentHash hash_of(std::uint8_t fill) {
    ContentHash hash{};
    hash.fill(fill);
    return hash;
}

// Octal Unix modes of a regular file. The two differ in the execute bits 0111 alone.
constexpr std::uint32_t FILE_MODE = 0100644;
constexpr std::uint32_t EXECUTABLE_MODE = 0100755;
// Large beside the 3000 bytes that one entry takes from the package, so the limit on fetching is
// met only where a test passes a smaller size itself.
constexpr std::uint64_t PACKAGE_SIZE = 1'000'000;

// The content is 5000 bytes of hash 1, which is what installed(1) describes, and its data take the
// package bytes 100 to 3099. Two entries made here share that range, so a test that fetches both
// has to move one of them.
index::IndexEntry file_entry(std::string name, std::uint32_t mode = FILE_MODE) {
    return {.name = std::move(name),
            .mode = mode,
            .size = 5000,
            .hash = hash_of(1),
            .method = 93,
            .offset = 100,
            .length = 3000};
}

// Two chunks of 2000 and 3000 bytes, their frames of 1000 and 2000 from offset 100.
index::IndexEntry chunked_entry() {
    index::IndexEntry entry = file_entry("big.dat");
    // The parts add up to the entry's own figures, 2000 + 3000 = 5000 of content and 1000 + 2000 =
    // 3000 of data. The second chunk therefore starts at 2000 in the new file and its frame at
    // 1100 in the package.
    entry.chunks = {{.size = 2000, .hash = hash_of(11), .length = 1000},
                    {.size = 3000, .hash = hash_of(12), .length = 2000}};
    return entry;
}

index::IndexEntry patched_entry() {
    index::IndexEntry entry = file_entry("app.exe", EXECUTABLE_MODE);
    // The patch applies to an installed file of hash 7. Its offset counts in the patches file, not
    // in the package, so 40 to 339 there has nothing to do with the entry's own data from 100.
    entry.patch = index::Patch{.from = hash_of(7), .offset = 40, .length = 300};
    return entry;
}

// The default size equals that of file_entry, so a case differs from its entry by the hash alone
// unless it gives a size too.
InstalledFile installed(std::uint8_t hash, bool executable = false, std::uint64_t size = 5000) {
    return {.present = true, .size = size, .executable = executable, .hash = hash_of(hash)};
}

// Relies on the member defaults of InstalledFile to stand for a file that is not there.
const InstalledFile MISSING{};

// The tests unpack this by position as [plan, chunked], so the order of the two members matters.
struct Planned {
    std::expected<Plan, FullPathReason> plan;
    std::vector<std::size_t> chunked;
};

// Builds a release around the entries and runs both questions on it: the plan itself, and which
// entries need their installed file cut into chunks first. The second takes no chunk lists, so its
// answer does not depend on those a case passes.
Planned plan_of(std::vector<index::IndexEntry> entries, std::vector<InstalledFile> files,
                std::vector<std::vector<InstalledChunk>> chunks = {}, bool execute_bits = true,
                std::uint64_t package_size = PACKAGE_SIZE) {
    index::ReleaseIndex release{.package_size = package_size, .entries = std::move(entries)};
    release.patches = index::PatchesFile{"p.zip.patches", 100'000};
    // The planner gets one chunk list for each entry. Cases that pass none, or too few, are filled
    // up with empty lists.
    chunks.resize(release.entries.size());
    const auto paths = entry_paths(release);
    return {plan_update(release, paths, files, chunks, execute_bits), entries_to_chunk(release, files)};
}

TEST(DeltaPlan, EachEntryTakesTheCheapestWayItsInstalledFileAllows) {
    struct Case {
        std::string name;
        index::IndexEntry entry;
        InstalledFile file;
        std::vector<InstalledChunk> chunks;
        Action action;
        bool executable;
        std::vector<Piece> pieces;
    };
    // The content of the entry's second chunk, hash 12, lies at 700 in the installed file instead
    // of 2000, and nothing there has hash 11. Only the first frame is left to fetch, which is the
    // piece at 100 of 1000 bytes.
    const std::vector<InstalledChunk> second_chunk_moved = {
        {.offset = 0, .size = 700, .hash = hash_of(30)}, {.offset = 700, .size = 3000, .hash = hash_of(12)}};
    const std::vector<Case> cases = {
        {"the same content", file_entry("a.dll"), installed(1), {}, Action::Keep, false, {}},
        {"the same but for the execute bit",
         file_entry("run", EXECUTABLE_MODE),
         installed(1),
         {},
         Action::SetExecutable,
         true,
         {}},
        {"an execute bit the entry lacks stays",
         file_entry("run"),
         installed(1, true),
         {},
         Action::Keep,
         true,
         {}},
        {"another content",
         file_entry("a.dll"),
         installed(2),
         {},
         Action::Entry,
         false,
         {{Origin::Package, 100, 3000}}},
        {"the same hash but another size",
         file_entry("a.dll"),
         installed(1, false, 4999),
         {},
         Action::Entry,
         false,
         {{Origin::Package, 100, 3000}}},
        {"missing", file_entry("a.dll"), MISSING, {}, Action::Entry, false, {{Origin::Package, 100, 3000}}},
        {"the patch's previous file",
         patched_entry(),
         installed(7),
         {},
         Action::Patch,
         true,
         {{Origin::Patches, 40, 300}}},
        {"another previous file than the patch's",
         patched_entry(),
         installed(8),
         {},
         Action::Entry,
         true,
         {{Origin::Package, 100, 3000}}},
        {"a chunk found elsewhere in the installed file",
         chunked_entry(),
         installed(2),
         second_chunk_moved,
         Action::Chunks,
         false,
         {{Origin::Package, 100, 1000}}},
        {"no chunk found",
         chunked_entry(),
         installed(2),
         {{.offset = 0, .size = 2000, .hash = hash_of(99)}},
         Action::Entry,
         false,
         {{Origin::Package, 100, 3000}}},
        {"a directory", {.name = "data/", .mode = 040755}, MISSING, {}, Action::Folder, false, {}},
    };
    for (const Case& c : cases) {
        // Each case is planned as a release of a single entry, so its pieces and its step can be
        // compared in full.
        const auto [plan, chunked] = plan_of({c.entry}, {c.file}, {c.chunks});
        ASSERT_TRUE(plan) << c.name;
        ASSERT_EQ(plan->steps.size(), 1u) << c.name;
        const FileStep& step = plan->steps[0];
        EXPECT_EQ(step.action, c.action) << c.name;
        EXPECT_EQ(step.executable, c.executable) << c.name;
        // A path with a trailing slash has an empty last element and differs from the one without
        // it, so "data/" is compared as "data".
        const std::string name =
            c.entry.is_directory() ? c.entry.name.substr(0, c.entry.name.size() - 1) : c.entry.name;
        EXPECT_EQ(step.relative, fs::path(name)) << c.name;
        // Both lists are joined with the package first. Each piece names its origin, so a range
        // planned from the wrong file still shows.
        std::vector<Piece> pieces = plan->package_pieces;
        pieces.insert(pieces.end(), plan->patch_pieces.begin(), plan->patch_pieces.end());
        EXPECT_EQ(pieces, c.pieces) << c.name;
        if (c.action == Action::Chunks) {
            ASSERT_EQ(step.chunks.size(), 2u);
            EXPECT_FALSE(step.chunks[0].installed);
            EXPECT_TRUE(step.chunks[1].installed);
            // 700 is where the moved chunk was found in the installed file, not the 2000 where it
            // belongs in the new one.
            EXPECT_EQ(step.chunks[1].installed_offset, 700u);
        }
    }
}

TEST(DeltaPlan, OnlyChangedChunkedFilesThatNoPatchFitsAreChunked) {
    const auto [plan, chunked] = plan_of({chunked_entry(), chunked_entry(), chunked_entry(), file_entry("x")},
                                         {installed(2), installed(1), MISSING, installed(2)});
    // Only index 0 qualifies: the second file has the entry's content already, the third is
    // missing and leaves nothing to cut, and the fourth entry has no chunks.
    EXPECT_EQ(chunked, std::vector<std::size_t>{0});
    index::IndexEntry both = chunked_entry();
    both.patch = index::Patch{.from = hash_of(7), .offset = 0, .length = 10};
    // A patch that fits goes before chunks, so hash 7 leaves nothing to chunk. With hash 6 the
    // patch is of no use and the same entry falls back to its chunks.
    EXPECT_TRUE(plan_of({both}, {installed(7)}).chunked.empty());
    EXPECT_EQ(plan_of({both}, {installed(6)}).chunked, std::vector<std::size_t>{0});
}

TEST(DeltaPlan, WithoutExecuteBitsNoneIsSetOrGiven) {
    const auto [plan, chunked] =
        plan_of({file_entry("run", EXECUTABLE_MODE), file_entry("new", EXECUTABLE_MODE)},
                {installed(1), MISSING}, {}, false);
    ASSERT_TRUE(plan);
    // With execute bits this same pair gives SetExecutable, as in the table above. Without them
    // equal content is enough to keep the file, and the new file is not marked although its mode
    // is 0755.
    EXPECT_EQ(plan->steps[0].action, Action::Keep);
    EXPECT_FALSE(plan->steps[1].executable);
}

TEST(DeltaPlan, TheBytesToFetchCountTheGapsThatMergedRequestsRead) {
    index::IndexEntry first = file_entry("a");
    index::IndexEntry second = file_entry("b");
    second.offset = first.offset + first.length + 1000; // a gap that one request reads
    const auto [plan, chunked] = plan_of({first, second}, {MISSING, MISSING});
    ASSERT_TRUE(plan);
    // The first entry's data end at 3100 and the second's start at 4100, so one request reads 3000
    // + 1000 + 3000 = 7000 bytes. The contents held come to twice 5000, which the gap does not
    // change.
    EXPECT_EQ(plan->fetch_bytes, 7000u);
    EXPECT_EQ(plan->held_bytes, 10000u);
    EXPECT_EQ(plan->written, 2u);
}

TEST(DeltaPlan, TheWholePackageIsFetchedWhenThePlanIsNoBetter) {
    index::IndexEntry huge = patched_entry();
    // One byte more than 1 GiB. The patch to fetch is only 300 bytes, so it is the size of the
    // content that rules this plan out.
    huge.size = (std::uint64_t{1} << 30) + 1;
    index::IndexEntry wrapping = patched_entry();
    // Twice 2^63 is 2^64, which wraps to 0 in 64 bits and would look like nothing to hold.
    wrapping.size = std::uint64_t{1} << 63;
    index::IndexEntry wrapping_too = wrapping;
    // Another name and a patch range clear of the first, which ends at 340, keep this pair from
    // failing for names that meet or pieces that overlap.
    wrapping_too.name = "other.exe";
    wrapping_too.patch->offset = 400;
    index::IndexEntry overlapping = file_entry("b");
    // The other entry's data run from 100 to 3099, so data starting at 2000 cut into them.
    overlapping.offset = 2000;
    struct Case {
        std::string name;
        std::vector<index::IndexEntry> entries;
        std::vector<InstalledFile> files;
        std::uint64_t package_size;
        FullPathReason reason;
    };
    // Three quarters of 3999 is 2999.25, just under the 3000 bytes to fetch, while 4000 gives
    // exactly 3000 and is still accepted below. The two names of one file also share a data range,
    // yet NamesMeet is the reason expected, so names have to be compared before ranges.
    const std::vector<Case> cases = {
        {"most of the package to fetch", {file_entry("a")}, {MISSING}, 3999, FullPathReason::TooMuchToFetch},
        {"more content than is held in memory",
         {huge},
         {installed(7)},
         PACKAGE_SIZE,
         FullPathReason::TooMuchToHold},
        {"sizes whose sum would wrap round",
         {wrapping, wrapping_too},
         {installed(7), installed(7)},
         PACKAGE_SIZE,
         FullPathReason::TooMuchToHold},
        {"two names of one file",
         {file_entry("a/b.dll"), file_entry("a/./b.dll")},
         {MISSING, MISSING},
         PACKAGE_SIZE,
         FullPathReason::NamesMeet},
        {"data that overlap",
         {file_entry("a"), overlapping},
         {MISSING, MISSING},
         PACKAGE_SIZE,
         FullPathReason::PiecesOverlap},
    };
    for (const Case& c : cases) {
        const auto planned = plan_of(c.entries, c.files, {}, true, c.package_size);
        ASSERT_FALSE(planned.plan) << c.name;
        EXPECT_EQ(planned.plan.error(), c.reason) << c.name;
    }
    EXPECT_TRUE(plan_of({file_entry("a")}, {MISSING}, {}, true, 4000).plan) << "exactly three quarters";
}

} // namespace
} // namespace zento::delta
