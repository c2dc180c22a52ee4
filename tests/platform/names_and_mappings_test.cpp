#include "common/temp_dir.h"
#include "platform/files.h"
#include "platform/mapped_file.h"
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zento::platform {
namespace {

// Simple upper-case mappings, one character to one, as Windows compares file names; ß has no single
// upper-case letter and stays. (The final sigma ς is left out: the C library maps it to Σ, Wine keeps it.)
TEST(WindowsCaseKey, FoldsAsWindowsComparesNames) {
    struct Case {
        std::string name;
        std::string key;
    };
    for (const Case& c : {Case{"lib.dll", "LIB.DLL"}, Case{"Lib.DLL", "LIB.DLL"},
                          Case{"ảnh/đồ.png", "ẢNH/ĐỒ.PNG"}, Case{"straße", "STRAßE"}, Case{"σ", "Σ"},
                          Case{"ǳ", "Ǳ"}, Case{"", ""}, Case{"123 _-.txt", "123 _-.TXT"}}) {
        EXPECT_EQ(windows_case_key(c.name), c.key) << c.name;
    }
    EXPECT_NE(windows_case_key("straße"), windows_case_key("STRASSE"));
}

TEST(MappedFile, MapsTheWholeFile) {
    test::TempDir dir;
    const std::vector<std::string> contents = {"", "x", std::string(70000, 'q') + "end"};
    for (const std::string& text : contents) {
        test::write_file(dir / "file", text);
        const auto mapped = MappedFile::open(dir / "file");
        ASSERT_TRUE(mapped) << describe(mapped.error());
        EXPECT_EQ(std::string(mapped->bytes().begin(), mapped->bytes().end()), text);
    }
    EXPECT_FALSE(MappedFile::open(dir / "missing"));
}

TEST(IsLink, PlainFilesAndFoldersAreNotLinks) {
    test::TempDir dir;
    test::write_file(dir / "file", "x");
    EXPECT_FALSE(is_link(dir / "file"));
    EXPECT_FALSE(is_link(dir.path()));
    EXPECT_FALSE(is_link(dir / "missing"));
}

#ifndef _WIN32
// Wine creates no link for CreateSymbolicLinkW, so only Linux shows a link found.
TEST(IsLink, ALinkIsOneWhereverItPoints) {
    test::TempDir dir;
    std::filesystem::create_symlink("missing", dir / "dangling");
    std::filesystem::create_directory_symlink(dir.path(), dir / "folder");
    EXPECT_TRUE(is_link(dir / "dangling"));
    EXPECT_TRUE(is_link(dir / "folder"));
}
#endif

} // namespace
} // namespace zento::platform
