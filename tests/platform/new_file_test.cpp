#include "common/temp_dir.h"
#include "common/utf8.h"
#include "platform/new_file.h"

#include <filesystem>
#include <gtest/gtest.h>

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
#endif

} // namespace
} // namespace zento::platform
