// Files of an update by the release index made from the installed files and fetched pieces, checked whole,
// then written over a real install folder.
#include "common/content_hash.h"
#include "common/status_log.h"
#include "common/temp_dir.h"
#include "common/test_bytes.h"
#include "common/tree_snapshot.h"
#include "formats/content_chunks.h"
#include "formats/zstd_patch.h"
#include "update/delta_install.h"
#include "update/failure_text.h"
#include "update/installed_files.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>
#include <zstd.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zento::delta {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Builds small releases in memory and takes them through the stages of a delta update on a real
// folder. Release collects index entries together with the package and patch bytes they point at;
// plan() compares the installed files with the index, pieces() cuts out what the plan wants
// fetched, make_files builds and checks the contents, and write_files puts them in place. The
// order is fixed, as each stage uses the result of the one before. Tests change the package or the
// installed files between stages to see them refused.
std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> zstd_frame(const std::string& content) {
    // Sized for the worst case, then cut to what was made, since the frame's size becomes the
    // piece length in the index.
    std::vector<std::uint8_t> frame(ZSTD_compressBound(content.size()));
    const std::size_t made = ZSTD_compress(frame.data(), frame.size(), content.data(), content.size(), 3);
    EXPECT_FALSE(ZSTD_isError(made));
    frame.resize(made);
    return frame;
}

// A release index and the package bytes its entries lie at, built entry by entry; the installed files are
// compared with it and the plan made as an update does.
struct Release {
    // The package size is filled in by plan(), once all entries have been added.
    index::ReleaseIndex index{.package_size = 0};
    std::vector<std::uint8_t> package;
    std::vector<std::uint8_t> patches;

    void folder(const std::string& name) { index.entries.push_back({.name = name, .mode = 040755}); }

    // content stored as it is (method 0), its data placed in the package; with tampered, the bytes placed
    // differ from those hashed.
    void stored(const std::string& name, const std::string& content, std::uint32_t mode = 0100644,
                const std::string& tampered = {}) {
        // An empty tampered means that the true content is placed, so a piece damaged down to
        // nothing cannot be expressed here.
        const std::string& placed = tampered.empty() ? content : tampered;
        // Size and hash describe the true content, while length counts the bytes really placed.
        // With "bbbb" for a content of ten bytes the entry says size 10 and length 4, so the piece
        // can be cut out but cannot make its content.
        index.entries.push_back({.name = name,
                                 .mode = mode,
                                 .size = content.size(),
                                 .hash = content_hash(bytes_of(content)),
                                 .method = 0,
                                 .offset = package.size(),
                                 .length = placed.size()});
        package.insert(package.end(), placed.begin(), placed.end());
    }

    // content as consecutive Zstandard frames at the chunker's cuts.
    void chunked(const std::string& name, const std::string& content) {
        index::IndexEntry entry{.name = name,
                                .mode = 0100644,
                                .size = content.size(),
                                .hash = content_hash(bytes_of(content)),
                                .method = 93,
                                .offset = package.size()};
        const auto bytes = bytes_of(content);
        std::uint64_t at = 0;
        // The cuts come from the same settings that plan() uses on the installed files. With other
        // settings equal content would be cut elsewhere and no installed chunk would match.
        for (const std::uint64_t length : chunks::chunk_lengths(bytes, chunks::CHUNKING)) {
            const auto frame = zstd_frame(content.substr(at, length));
            // Size and hash are those of the uncompressed chunk, so they can be compared with
            // installed bytes; length is that of its frame in the package.
            entry.chunks.push_back({.size = length,
                                    .hash = block_hash(std::span(bytes).subspan(at, length)),
                                    .length = frame.size()});
            package.insert(package.end(), frame.begin(), frame.end());
            // Frames lie back to back, so their lengths add up to the entry's whole stretch from
            // its offset.
            entry.length += frame.size();
            at += length;
        }
        index.entries.push_back(std::move(entry));
    }

    // content stored, and a patch to it from previous.
    void patched(const std::string& name, const std::string& previous, const std::string& content) {
        // The full content goes into the package too, so the entry can be made without the patch
        // when the installed file is not the previous one.
        stored(name, content);
        const auto patch = patch::make_patch(bytes_of(previous), bytes_of(content));
        ASSERT_TRUE(patch);
        // The offset is read before the patch is appended, so it is where this patch begins.
        index.entries.back().patch = index::Patch{
            .from = content_hash(bytes_of(previous)), .offset = patches.size(), .length = patch->size()};
        patches.insert(patches.end(), patch->begin(), patch->end());
        // The size stays 0 until plan() sets it, because further patches may follow.
        index.patches = index::PatchesFile{"p.patches", 0};
    }

    // Goes through the comparison in order: set the sizes, hash the installed files, chunk those
    // that need it, then plan. The index must be complete by then, since the lists built here are
    // matched to its entries by position.
    Plan plan(const fs::path& install) {
        index.package_size = package.size() * 2; // never most of the package: these tests take the plan
        if (index.patches) {
            index.patches->size = patches.size();
        }
        const auto paths = entry_paths(index);
        std::vector<fs::path> names;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // Folders get an empty path instead of being left out, so names[i] stays the file of
            // entry i.
            names.push_back(index.entries[i].is_directory() ? fs::path() : *paths[i]);
        }
        const auto files = hash_installed_files(install, names, 4);
        std::vector<std::vector<InstalledChunk>> chunked(names.size());
        // Only the entries named here are chunked; the others keep an empty list in their own
        // slot, so positions still match the index.
        for (const std::size_t i : entries_to_chunk(index, files)) {
            const std::vector<fs::path> one = {names[i]};
            chunked[i] = chunk_installed_files(install, one, chunks::CHUNKING, 2)[0];
        }
        auto made = plan_update(index, paths, files, chunked, true);
        EXPECT_TRUE(made);
        // A failed plan is reported but cannot end the test from a function that returns a value,
        // so an empty plan is handed back.
        return made ? std::move(*made) : Plan{};
    }

    // The pieces as a fetch gives them: each piece's bytes, cut from the package or the patches file.
    FetchedPieces pieces(const Plan& plan) const {
        FetchedPieces fetched;
        for (const Piece& piece : plan.package_pieces) {
            fetched.package.push_back(std::span(package).subspan(piece.offset, piece.length));
        }
        for (const Piece& piece : plan.patch_pieces) {
            fetched.patches.push_back(std::span(patches).subspan(piece.offset, piece.length));
        }
        return fetched;
    }
};

// Sorted because directory iteration has no fixed order, and written with forward slashes so one
// expectation serves each platform.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        names.push_back(fs::relative(entry.path(), dir).generic_string());
    }
    std::ranges::sort(names);
    return names;
}

// One install folder holds an example of each way to reach the new content: kept, mode only,
// folder, whole entry, chunks and patch. It is then checked for contents, times, modes, leftovers
// and progress.
TEST(DeltaInstall, EachSourceMakesTheEntrysContentAndOnlyChangedFilesAreWritten) {
    const TempDir install;
    const std::string big_old = test::noise(6 * 1024 * 1024, 1);
    std::string big_new = big_old;
    // Ten bytes replace ten, so the length and the positions of everything after them stay the
    // same and the later chunks can be reused.
    big_new.replace(3 * 1024 * 1024, 10, "0123456789"); // one chunk around the middle changes
    const std::string exe_old = test::noise(300'000, 2);
    std::string exe_new = exe_old;
    exe_new[1000] = 'x';
    exe_new += "a tail";
    test::write_file(install / "kept.txt", "kept");
    test::write_file(install / "run.sh", "#!/bin/sh\n");
    test::write_file(install / "lib/big.dat", big_old);
    test::write_file(install / "app.exe", exe_old);
    test::write_file(install / "changed.txt", "old text");
    const auto kept_time = fs::last_write_time(install / "kept.txt");
#ifndef _WIN32
    constexpr auto PRIVATE = fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(install / "changed.txt", PRIVATE); // written over in place, a file keeps its mode
#endif

    Release release;
    release.stored("kept.txt", "kept");
    release.stored("run.sh", "#!/bin/sh\n", 0100755);
    release.folder("data/");
    release.stored("data/new.txt", "a new file");
    release.chunked("lib/big.dat", big_new);
    release.patched("app.exe", exe_old, exe_new);
    release.stored("changed.txt", "new text");
    const Plan plan = release.plan(install.path());
    std::vector<Action> actions;
    for (const FileStep& step : plan.steps) {
        actions.push_back(step.action);
    }
    // In index order: run.sh has the right content but lacks the executable bit, so only its mode
    // is set. changed.txt has neither a patch nor chunks and is taken whole, just like the new
    // file.
    EXPECT_EQ(actions, (std::vector{Action::Keep, Action::SetExecutable, Action::Folder, Action::Entry,
                                    Action::Chunks, Action::Patch, Action::Entry}));
    // The chunked file alone is 6 MiB, so staying below 2 MiB is possible only if most of it comes
    // from the installed copy.
    EXPECT_LT(plan.fetch_bytes, 2u * 1024 * 1024) << "the unchanged chunks are not fetched";

    const FetchedPieces fetched = release.pieces(plan);
    auto made = make_files(plan, release.index, fetched, install.path(), 3);
    ASSERT_TRUE(made) << failure_text(made.error());
    test::StatusLog log;
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a file rewritten would get a later time
    auto written = write_files(log.sender(), plan, *made, install.path());
    ASSERT_TRUE(written) << failure_text(written.error());

    EXPECT_EQ(test::read_file(install / "data/new.txt"), "a new file");
    EXPECT_EQ(test::read_file(install / "lib/big.dat"), big_new);
    EXPECT_EQ(test::read_file(install / "app.exe"), exe_new);
    EXPECT_EQ(test::read_file(install / "changed.txt"), "new text");
    EXPECT_EQ(fs::last_write_time(install / "kept.txt"), kept_time);
    // The full listing also shows that no temporary file is left behind.
    EXPECT_EQ(listing(install.path()),
              (std::vector<std::string>{"app.exe", "changed.txt", "data", "data/new.txt", "kept.txt", "lib",
                                        "lib/big.dat", "run.sh"}));
#ifndef _WIN32
    EXPECT_NE(fs::status(install / "run.sh").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(fs::status(install / "changed.txt").permissions(), PRIVATE);
#endif
    // Four files have new content to write; the kept file, the mode change and the folder are not
    // counted. The percentage runs from 88 to 94, so one file of four gives 88 + 6 / 4 = 89.5.
    EXPECT_EQ(log.drain_progress(),
              (std::vector<std::string>{"Đang giải nén...@88.0", "Đang giải nén... 1/4@89.5",
                                        "Đang giải nén... 4/4@94.0", "Giải nén xong@94.0"}));
}

// The damaged entry lies between two good ones, and the failure must name it and no other.
TEST(DeltaInstall, APieceThatDoesNotMakeItsContentIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::string name;
        std::string tampered; // the bytes the package holds for b.txt instead of its content
        DeltaFailureKind kind;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"a byte changed", "bbbbbbbbbX", DeltaFailureKind::Mismatch,
         "Dữ liệu tải về của b.txt không khớp bản cập nhật"},
        {"cut short", "bbbb", DeltaFailureKind::Mismatch, "Dữ liệu tải về của b.txt không khớp bản cập nhật"},
    };
    for (const Case& c : cases) {
        const TempDir install;
        test::write_file(install / "b.txt", "old");
        Release release;
        release.stored("a.txt", "aaaaaaaaaa");
        release.stored("b.txt", "bbbbbbbbbb", 0100644, c.tampered);
        release.stored("c.txt", "cccccccccc");
        const Plan plan = release.plan(install.path());
        auto made = make_files(plan, release.index, release.pieces(plan), install.path(), 2);
        ASSERT_FALSE(made) << c.name;
        EXPECT_EQ(made.error(), (DeltaFailure{c.kind, "b.txt"})) << c.name;
        EXPECT_EQ(failure_text(made.error()), c.text) << c.name;
        // The old b.txt is untouched, and a.txt and c.txt are missing although their pieces were
        // good: one failure keeps all of them from being written.
        EXPECT_EQ(test::tree_snapshot(install.path()),
                  (std::map<std::string, std::string>{{"b.txt", "file:old"}}))
            << c.name;
    }
}

TEST(DeltaInstall, AnInstalledFileChangedSinceItWasComparedIsRefused) {
    const TempDir install;
    const std::string old_content = test::noise(300'000, 3);
    std::string new_content = old_content;
    new_content[5] = 'y';
    test::write_file(install / "app.exe", old_content);
    Release release;
    release.patched("app.exe", old_content, new_content);
    const Plan plan = release.plan(install.path());
    // Stops here if the plan chose another source, since the rest would then not test the patch's
    // base.
    ASSERT_EQ(plan.steps[0].action, Action::Patch);
    std::string meanwhile = old_content;
    // One flipped bit leaves the size as it was, so the change shows only in the content. The plan
    // already exists and still expects the old bytes.
    meanwhile[200'000] ^= 1;
    test::write_file(install / "app.exe", meanwhile);
    auto made = make_files(plan, release.index, release.pieces(plan), install.path(), 1);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().name, "app.exe");
    // The same plan is used again with the file gone, which must be reported as a change during
    // the update.
    fs::remove(install / "app.exe");
    made = make_files(plan, release.index, release.pieces(plan), install.path(), 1);
    ASSERT_FALSE(made);
    EXPECT_EQ(failure_text(made.error()), "File đã cài app.exe bị thay đổi trong lúc cập nhật");
}

#ifdef _WIN32
// Windows refuses to rename over a file held open without FILE_SHARE_DELETE; one that shares writing is
// written in place instead.
TEST(DeltaInstall, AFileHeldOpenWithoutItsDeletionSharedIsWrittenInPlace) {
    const TempDir install;
    test::write_file(install / "held.dll", "old library");
    Release release;
    release.stored("held.dll", "new library");
    const Plan plan = release.plan(install.path());
    auto made = make_files(plan, release.index, release.pieces(plan), install.path(), 1);
    ASSERT_TRUE(made) << failure_text(made.error());
    // Opened only after make_files, so that just the writing meets the held file. Leaving
    // FILE_SHARE_DELETE out of the share mode blocks the rename, while FILE_SHARE_WRITE allows
    // writing in place.
    const HANDLE held =
        CreateFileW((install / "held.dll").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    test::StatusLog log;
    auto written = write_files(log.sender(), plan, *made, install.path());
    // Closed before the result is checked, because a failing ASSERT returns at once and the open
    // handle would hinder removal of the temporary folder.
    CloseHandle(held);
    ASSERT_TRUE(written) << failure_text(written.error());
    // The snapshot covers the whole folder, so a file left over from the refused rename would show
    // as well.
    EXPECT_EQ(test::tree_snapshot(install.path()),
              (std::map<std::string, std::string>{{"held.dll", "file:new library"}}));
}
#endif

} // namespace
} // namespace zento::delta
