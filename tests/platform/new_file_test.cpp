/*
 * Runs write_new_file against real files in a temporary folder. A call either creates the file
 * with the given bytes or fails and leaves what is at the name as it was, with error().exists
 * telling a taken name from other failures. The permission tests are built only off Windows,
 * because they read POSIX mode bits and symlinks. One of them changes the umask, which belongs to
 * the whole process, so it is put back before anything is checked.
 */
#include "common/temp_dir.h"
#include "common/utf8.h"
#include "platform/new_file.h"

#include <filesystem>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace zento::platform {
namespace {

namespace fs = std::filesystem;

TEST(NewFile, WritesTheBytesAndLeavesAnythingAlreadyThereAlone) {
    const test::TempDir dir;
    const fs::path file = dir / "release.key";
    ASSERT_TRUE(write_new_file(file, utf8_bytes("first"), FileAccess::OwnerOnly));
    EXPECT_EQ(test::read_file(file), "first");

    fs::create_directory(dir / "folder");
    for (const fs::path& taken : {file, dir / "folder"}) {
        auto again = write_new_file(taken, utf8_bytes("second"), FileAccess::Shared);
        ASSERT_FALSE(again) << taken;
        EXPECT_TRUE(again.error().exists) << taken;
    }
    EXPECT_EQ(test::read_file(file), "first");

    auto in_missing_folder = write_new_file(dir / "missing" / "a.key", utf8_bytes("x"), FileAccess::Shared);
    ASSERT_FALSE(in_missing_folder);
    // A missing parent folder is a failure too, but exists must stay false, or a caller would
    // think the name was taken.
    EXPECT_FALSE(in_missing_folder.error().exists);
}

#ifndef _WIN32
TEST(NewFile, OwnerOnlyGivesTheOwnerAloneAndALinkIsNotFollowed) {
    const test::TempDir dir;
    ASSERT_TRUE(write_new_file(dir / "secret", utf8_bytes("s"), FileAccess::OwnerOnly));
    EXPECT_EQ(fs::status(dir / "secret").permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // A dangling link at the name: the file it names is not made.
    fs::create_symlink(dir / "target", dir / "link");
    auto through_link = write_new_file(dir / "link", utf8_bytes("s"), FileAccess::OwnerOnly);
    ASSERT_FALSE(through_link);
    EXPECT_TRUE(through_link.error().exists);
    EXPECT_FALSE(fs::exists(dir / "target"));
}

// The modes asked for stand whatever the umask: it neither takes bits away nor leaves wider ones.
TEST(NewFile, ModesStandWhateverTheUmask) {
    const test::TempDir dir;
    // Mask 0 takes no bits away, so a mode asked for too widely would show; 077 would cut a plain
    // 0644 down to 0600.
    for (const mode_t mask : {mode_t{0}, mode_t{077}, mode_t{022}}) {
        const mode_t before = umask(mask);
        const fs::path published = dir / ("published-" + std::to_string(mask));
        const fs::path secret = dir / ("secret-" + std::to_string(mask));
        const bool written = write_new_file(published, utf8_bytes("p"), FileAccess::Published) &&
                             write_new_file(secret, utf8_bytes("s"), FileAccess::OwnerOnly);
        // Restored before the first ASSERT, which returns from the test when it fails and would
        // leave the mask set for later tests.
        umask(before);
        ASSERT_TRUE(written) << mask;
        EXPECT_EQ(fs::status(published).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                           fs::perms::group_read | fs::perms::others_read)
            << mask;
        EXPECT_EQ(fs::status(secret).permissions(), fs::perms::owner_read | fs::perms::owner_write) << mask;
    }
}
#endif

} // namespace
} // namespace zento::platform
