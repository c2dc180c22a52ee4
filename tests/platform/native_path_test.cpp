/*
 * Checks that names holding a NUL are refused by file lookup, folder opening, file removal and
 * creation, and process start. A real file "a" stands where "a\0b" would land if cut at the NUL,
 * so its unchanged contents show that neither removal nor creation reached it.
 */
#include "common/temp_dir.h"
#include "platform/files.h"
#include "platform/processes.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace zento::platform {
namespace {

using namespace std::string_literals;

#ifdef _WIN32
constexpr std::int64_t INVALID_NAME = 123; // ERROR_INVALID_NAME
#else
constexpr std::int64_t INVALID_NAME = EINVAL;
#endif

// A path with a NUL byte must not reach the file before the NUL, which the system would take instead.
TEST(PathsHoldingNul, NameNoFileForAnyOperation) {
    test::TempDir dir;
    test::write_file(dir / "a", "kept");
    // The s suffix keeps the literal's full length of three characters; a plain literal would end
    // at "a".
    const auto with_nul = dir / "a\0b"s;

    EXPECT_EQ(file_kind(with_nul), FileKind::Missing);
    const auto folder = Directory::open_below(dir.path(), {}, false);
    ASSERT_TRUE(folder && *folder);
    const auto removed = (*folder)->remove_file("a\0b"s);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().code, INVALID_NAME);
    const auto created = (*folder)->create_file_once("a\0b"s, false);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().error.code, INVALID_NAME);
    EXPECT_FALSE(created.error().locked);
    EXPECT_EQ(test::read_file(dir / "a"), "kept");

    const auto below = Directory::open_below(dir.path(), "sub\0x"s, true);
    ASSERT_FALSE(below);
    EXPECT_EQ(below.error().code, INVALID_NAME);
    EXPECT_FALSE(std::filesystem::exists(dir / "sub"));
    EXPECT_FALSE(Directory::open_below(with_nul, {}, false));

    const auto started = start_process("/bin/true\0x"s, dir.path());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code, INVALID_NAME);
    // A NUL as the last character of the working folder is refused too.
    EXPECT_FALSE(start_process("/bin/true", dir / "a\0"s));
}

} // namespace
} // namespace zento::platform
