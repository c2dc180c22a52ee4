/*
 * Writes files with the test helpers and checks that read_whole_file returns the same bytes, or
 * nothing when there is no file to read.
 */
#include "common/temp_dir.h"
#include "common/whole_file.h"

#include <gtest/gtest.h>

namespace zento {
namespace {

TEST(ReadWholeFile, ReturnsEveryByte) {
    test::TempDir dir;
    std::string contents;
    for (std::size_t i = 0; i < 2 * 65536 + 3; ++i) { // across the reader's chunks, NULs included
        // 7 shares no factor with 256, so all 256 byte values occur before the pattern repeats.
        contents += static_cast<char>(i * 7 % 256);
    }
    // The same path is written three times, so each write must also cut off the longer contents
    // before it.
    for (const std::string& bytes : {contents, std::string(), std::string(65536, 'x')}) {
        const auto path = dir / "tệp.bin"; // a non-ASCII name must reach the system unchanged
        test::write_file(path, bytes);
        const auto read = read_whole_file(path);
        ASSERT_TRUE(read.has_value()) << bytes.size();
        EXPECT_EQ(std::string(read->begin(), read->end()), bytes);
    }
}

TEST(ReadWholeFile, NothingForAMissingFileOrADirectory) {
    test::TempDir dir;
    EXPECT_EQ(read_whole_file(dir / "missing.bin"), std::nullopt);
    EXPECT_EQ(read_whole_file(dir.path()), std::nullopt);
}

} // namespace
} // namespace zento
