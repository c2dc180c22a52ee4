// Reparse points in the Win32 file layer. Wine makes none (no cloud files, no junctions), so the tag that
// GetFileInformationByHandleEx(FileAttributeTagInfo) reports is set here through the program's import table
// for the entries named "tagged": everything else is the real file system under Wine. Only a reparse point
// whose tag is a name surrogate (IsReparseTagNameSurrogate) stands for another named entity, a link. The same
// call's FileIdInfo answer is zeroed here as some network servers give it.
#include "common/import_slot.h"
#include "common/temp_dir.h"
#include "platform/detail/win32/files.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

extern "C" {
extern decltype(&GetFileInformationByHandleEx) __imp_GetFileInformationByHandleEx;
extern decltype(&CreateFileW) __imp_CreateFileW;
}

namespace zento::platform::win32 {
namespace {

namespace fs = std::filesystem;

constexpr std::wstring_view TAGGED = L"tagged";
DWORD tag_to_report = 0; // 0: nothing is tagged
bool zero_file_ids = false;

// What CreateFileW was handed for an entry named TAGGED.
struct Open {
    DWORD access;
    DWORD disposition;
    DWORD flags;
    bool itself() const { return (flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0; }
    bool to_delete() const { return (access & DELETE) != 0; }
};
std::vector<Open> tagged_opens;

decltype(&GetFileInformationByHandleEx) real_information;
decltype(&CreateFileW) real_create_file;

bool names_tagged(std::wstring_view path) {
    return path.size() >= TAGGED.size() && path.substr(path.size() - TAGGED.size()) == TAGGED;
}

BOOL WINAPI information(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID out, DWORD size) {
    const BOOL answered = real_information(handle, kind, out, size);
    if (answered && kind == FileIdInfo && zero_file_ids) {
        static_cast<FILE_ID_INFO*>(out)->FileId = {};
    }
    if (!answered || kind != FileAttributeTagInfo || tag_to_report == 0) {
        return answered;
    }
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), MAX_PATH, 0);
    if (length > 0 && length < MAX_PATH && names_tagged(std::wstring_view(path.data(), length))) {
        auto* info = static_cast<FILE_ATTRIBUTE_TAG_INFO*>(out);
        info->FileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        info->ReparseTag = tag_to_report;
    }
    return answered;
}

HANDLE WINAPI create_file(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE model) {
    if (names_tagged(path)) {
        tagged_opens.push_back({access, disposition, flags});
    }
    return real_create_file(path, access, share, security, disposition, flags, model);
}

const bool redirected = [] {
    real_information = test::redirect(__imp_GetFileInformationByHandleEx, &information);
    real_create_file = test::redirect(__imp_CreateFileW, &create_file);
    return true;
}();

// The tags that Windows puts on files and folders, each as link or not by the documented name-surrogate bit.
struct Tag {
    const char* what;
    DWORD tag;
    bool link;
};
const Tag TAGS[] = {
    {"symbolic link", 0xA000000C, true},          {"mount point or junction", 0xA0000003, true},
    {"cloud file (OneDrive)", 0x9000001A, false}, {"cloud file, sub-tag 3", 0x9000301A, false},
    {"deduplicated file", 0x80000013, false},     {"projected file", 0x9000001C, false},
    {"app execution alias", 0x8000001B, false},
};

// Reports tag for the entries named TAGGED while it lives.
class Tagging {
public:
    explicit Tagging(DWORD tag) {
        tag_to_report = tag;
        tagged_opens.clear();
    }
    Tagging(const Tagging&) = delete;
    Tagging& operator=(const Tagging&) = delete;
    ~Tagging() { tag_to_report = 0; }
};

TEST(Win32ReparsePoints, OnlyNameSurrogatesAreLinks) {
    for (const Tag& t : TAGS) {
        EXPECT_EQ(is_link(FILE_ATTRIBUTE_REPARSE_POINT, t.tag), t.link) << t.what;
        EXPECT_EQ(is_link(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, t.tag), t.link) << t.what;
        EXPECT_FALSE(is_link(FILE_ATTRIBUTE_DIRECTORY, t.tag)) << t.what << ": no reparse point";
    }
}

// A folder that is a link is not entered; any other is, and what is below it is reached.
TEST(Win32ReparsePoints, ALevelIsEnteredUnlessItIsALink) {
    for (const Tag& t : TAGS) {
        const test::TempDir dir;
        fs::create_directories(dir / "tagged" / "below");
        const Tagging tagging(t.tag);
        const auto below = Directory::open_below(dir.path(), fs::path("tagged") / "below", false);
        ASSERT_TRUE(below) << t.what;
        EXPECT_EQ(!below->has_value(), t.link) << t.what;
    }
}

// An existing output file that is a link is removed and a new file made in its place, opened itself; any
// other reparse point is written in place, opened through its filter (no FILE_FLAG_OPEN_REPARSE_POINT).
TEST(Win32ReparsePoints, AnOutputFileReplacesALinkAndWritesOtherReparsePointsInPlace) {
    for (const Tag& t : TAGS) {
        const test::TempDir dir;
        test::write_file(dir / "tagged", "old");
        auto here = Directory::open_below(dir.path(), {}, false);
        ASSERT_TRUE(here && *here) << t.what;
        {
            const Tagging tagging(t.tag);
            auto file = (*here)->create_file_once("tagged", false);
            ASSERT_TRUE(file) << t.what << ": " << describe(file.error().error);
            ASSERT_TRUE(file->write(std::span(reinterpret_cast<const std::uint8_t*>("new"), 3)));
            ASSERT_FALSE(tagged_opens.empty()) << t.what;
            EXPECT_EQ(tagged_opens.back().disposition, static_cast<DWORD>(CREATE_ALWAYS)) << t.what;
            EXPECT_EQ(tagged_opens.back().itself(), t.link) << t.what;
            EXPECT_EQ(std::ranges::any_of(tagged_opens, &Open::to_delete), t.link)
                << t.what << ": removed first, or written in place";
        }
        EXPECT_EQ(test::read_file(dir / "tagged"), "new") << t.what;
    }
}

// A folder that is a link is removed as a link; any other folder is refused, its content kept.
TEST(Win32ReparsePoints, RemovalTakesALinkToAFolderButNoFolder) {
    for (const Tag& t : TAGS) {
        const test::TempDir dir;
        fs::create_directory(dir / "tagged");
        auto here = Directory::open_below(dir.path(), {}, false);
        ASSERT_TRUE(here && *here) << t.what;
        const Tagging tagging(t.tag);
        const auto removed = (*here)->remove_file("tagged");
        EXPECT_EQ(removed.has_value(), t.link) << t.what;
        EXPECT_EQ(fs::exists(dir / "tagged"), !t.link) << t.what;
    }
}

// file_kind follows a link (a second open, without FILE_FLAG_OPEN_REPARSE_POINT) and takes any other
// reparse point as it is.
TEST(Win32ReparsePoints, FileKindFollowsOnlyLinks) {
    for (const Tag& t : TAGS) {
        const test::TempDir dir;
        fs::create_directory(dir / "tagged");
        const Tagging tagging(t.tag);
        EXPECT_EQ(file_kind(dir / "tagged"), FileKind::Directory) << t.what;
        ASSERT_EQ(tagged_opens.size(), t.link ? 2u : 1u) << t.what;
        EXPECT_TRUE(tagged_opens.front().itself()) << t.what;
        EXPECT_EQ(tagged_opens.back().itself(), !t.link) << t.what;
    }
}

TEST(Win32FileIdentity, AFolderIsKnownByItsIdAndAZeroIdTellsNothing) {
    const test::TempDir dir;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    const auto a = file_identity(dir / "a");
    ASSERT_TRUE(a);
    EXPECT_EQ(file_identity(dir / "b" / ".." / "a"), a);
    EXPECT_NE(file_identity(dir / "b"), a);
    EXPECT_FALSE(same_file(dir / "a", dir / "b"));

    zero_file_ids = true;
    EXPECT_FALSE(file_identity(dir / "a"));
    EXPECT_FALSE(same_file(dir / "a", dir / "b")) << "two folders taken for one by an id of zero";
    EXPECT_TRUE(same_file(dir / "a", dir / "A")) << "the name rule";
    zero_file_ids = false;
}

} // namespace
} // namespace zento::platform::win32
