// The Win32 file calls at the seam: what CreateFileW is handed over an existing file, the levels of an open
// directory held in place, and paths longer than MAX_PATH. Wine lets CREATE_ALWAYS replace a hidden file
// whatever it is handed and does not enforce MAX_PATH, so the flags are checked as the call receives them,
// and the long paths run through the calls.
#include "common/temp_dir.h"
#include "platform/detail/win32/files.h"
#include "platform/detail/win32/system_path.h"
#include "platform/error.h"
#include "platform/files.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace zento::platform::win32 {
namespace {

namespace fs = std::filesystem;

TEST(Win32OutputFlags, HiddenAndSystemAttributesAreHandedOnNothingElse) {
    struct Case {
        DWORD existing;
        DWORD flags;
    };
    constexpr DWORD ITSELF = FILE_FLAG_OPEN_REPARSE_POINT;
    for (const Case& c : {
             Case{0, FILE_ATTRIBUTE_NORMAL | ITSELF},
             Case{FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_NORMAL | ITSELF},
             Case{FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_NORMAL | ITSELF},
             Case{FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN | ITSELF},
             Case{FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_SYSTEM | ITSELF},
             Case{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED,
                  FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | ITSELF},
             // A reparse point that is no link (links are removed first): opened through its filter.
             Case{FILE_ATTRIBUTE_REPARSE_POINT, FILE_ATTRIBUTE_NORMAL},
             Case{FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN},
         }) {
        EXPECT_EQ(output_flags(c.existing), c.flags) << std::hex << c.existing;
    }
}

// A file with the given attributes in dir, as Windows would find it.
fs::path file_with_attributes(const test::TempDir& dir, const char* name, DWORD attributes) {
    const fs::path path = dir / name;
    test::write_file(path, "old");
    EXPECT_TRUE(SetFileAttributesW(path.c_str(), attributes)) << name;
    return path;
}

TEST(Win32OutputFlags, TheCallGetsTheAttributesOfTheFileItReplaces) {
    const test::TempDir dir;
    struct Case {
        const char* name;
        DWORD attributes;
        DWORD flags;
    };
    for (const Case& c : {Case{"hidden.dll", FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN},
                          Case{"system.dll", FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_SYSTEM},
                          Case{"both.dll", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
                               FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
                          Case{"plain.dll", FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL}}) {
        const fs::path path = file_with_attributes(dir, c.name, c.attributes);
        const ExistingOutput existing = existing_output(system_path(path));
        EXPECT_FALSE(existing.link) << c.name;
        EXPECT_EQ(output_flags(existing.attributes), c.flags | FILE_FLAG_OPEN_REPARSE_POINT) << c.name;
    }
    const ExistingOutput missing = existing_output(system_path(dir / "missing.dll"));
    EXPECT_FALSE(missing.link);
    EXPECT_EQ(missing.attributes, 0u);
}

TEST(Win32Files, AHiddenFileIsReplacedAndStaysHidden) {
    const test::TempDir dir;
    const fs::path path = file_with_attributes(dir, "hidden.dat", FILE_ATTRIBUTE_HIDDEN);
    auto folder = Directory::open_below(dir.path(), {}, false);
    ASSERT_TRUE(folder && *folder);
    {
        auto file = (*folder)->create_file_once("hidden.dat", false);
        ASSERT_TRUE(file) << describe(file.error().error);
        const std::string data = "new";
        ASSERT_TRUE(file->write(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())));
    }
    EXPECT_EQ(test::read_file(path), "new");
    EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// Windows has no call that opens a name relative to a held directory: the levels keep their full paths
// leading through them by being held without delete sharing. While the directory is open, no level from the
// base down can be renamed away (a link could then take its place); once it is closed, they can.
TEST(Win32Files, NoLevelOfAnOpenDirectoryCanBeRenamedWhileItIsHeld) {
    const test::TempDir dir;
    test::write_file(dir / "base" / "sub" / "deeper" / "a.txt", "inside");
    auto opened = Directory::open_below(dir / "base", fs::path("sub") / "deeper", false);
    ASSERT_TRUE(opened && *opened);
    const auto rename_to_moved = [&](const fs::path& level) {
        const bool renamed =
            MoveFileExW(system_path(dir.path() / level).c_str(), system_path(dir / "moved").c_str(), 0) != 0;
        return renamed ? DWORD{0} : GetLastError();
    };
    constexpr DWORD SHARING_VIOLATION = 32;
    for (const fs::path& level :
         {fs::path("base") / "sub" / "deeper", fs::path("base") / "sub", fs::path("base")}) {
        EXPECT_EQ(rename_to_moved(level), SHARING_VIOLATION) << level;
    }
    EXPECT_EQ(file_kind(dir / "moved"), FileKind::Missing);

    opened->reset();
    EXPECT_EQ(rename_to_moved(fs::path("base") / "sub"), DWORD{0});
    EXPECT_EQ(test::read_file(dir / "moved" / "deeper" / "a.txt"), "inside");
}

TEST(Win32Paths, EveryPathReachesTheCallsInItsExtendedForm) {
    const test::TempDir dir;
    const std::wstring absolute = system_path(dir.path() / "a" / ".." / "b.txt");
    EXPECT_TRUE(absolute.starts_with(L"\\\\?\\")) << fs::path(absolute);
    EXPECT_TRUE(absolute.ends_with(L"\\b.txt")) << fs::path(absolute);
    EXPECT_EQ(absolute.find(L".."), std::wstring::npos) << fs::path(absolute);
    const std::wstring relative = system_path("c.txt");
    EXPECT_TRUE(relative.starts_with(L"\\\\?\\")) << fs::path(relative);
    EXPECT_TRUE(fs::equivalent(fs::path(relative).parent_path(), fs::current_path()));
}

// Win32 trims the dots and spaces that end a path unless the path comes in the extended-length form (the
// file-naming rules): a name ending in a dot, which no archive entry gives a file under Windows rules,
// reaches the calls with its dot and names a file of its own.
TEST(Win32Paths, ANameEndingInADotKeepsItsDot) {
    const test::TempDir dir;
    const std::wstring path = system_path(dir / "zento_updater.exe.new.");
    EXPECT_TRUE(path.starts_with(L"\\\\?\\")) << fs::path(path);
    EXPECT_TRUE(path.ends_with(L"\\zento_updater.exe.new.")) << fs::path(path);

    test::write_file(dir / "zento_updater.exe.new", "a file of the package");
    auto here = Directory::open_below(dir.path(), {}, false);
    ASSERT_TRUE(here && *here);
    auto file = (*here)->create_file_once("zento_updater.exe.new.", false);
    ASSERT_TRUE(file) << describe(file.error().error);
    ASSERT_TRUE(file->write(std::span(reinterpret_cast<const std::uint8_t*>("copy"), 4)));
    file->close();
    EXPECT_EQ(test::read_file(dir / "zento_updater.exe.new"), "a file of the package");
    ASSERT_TRUE((*here)->remove_file("zento_updater.exe.new."));
    EXPECT_EQ(test::read_file(dir / "zento_updater.exe.new"), "a file of the package");
}

// 300 characters below the temporary folder, in three levels of 99 and their separators.
fs::path long_relative() {
    const std::wstring level(99, L'l');
    return fs::path(level + L"1") / (level + L"2") / (level + L"3");
}

TEST(Win32Paths, FilesFarBeyondMaxPathAreCreatedWrittenAndRemoved) {
    const test::TempDir dir;
    const fs::path relative = long_relative();
    auto folder = Directory::open_below(dir.path(), relative, true);
    ASSERT_TRUE(folder && *folder) << (folder ? "a link on the way" : describe(folder.error()));
    const fs::path file_path = dir.path() / relative / "file.txt";
    ASSERT_GT(file_path.native().size(), 300u);
    {
        auto file = (*folder)->create_file_once("file.txt", false);
        ASSERT_TRUE(file) << describe(file.error().error);
        const std::uint8_t data[] = {'l', 'o', 'n', 'g'};
        ASSERT_TRUE(file->write(data));
    }
    EXPECT_EQ(file_kind(file_path), FileKind::Other);
    EXPECT_EQ(file_kind(dir.path() / relative), FileKind::Directory);
    EXPECT_EQ(test::read_file(file_path), "long");
    ASSERT_TRUE((*folder)->remove_file("file.txt"));
    EXPECT_EQ(file_kind(file_path), FileKind::Missing);
}

// The application expects its folder as its current directory; one too long for that is handed on in its
// short form, which names the same folder. (Wine cannot start a program from such a folder at all.)
TEST(Win32Paths, AFolderTooLongForACurrentDirectoryIsHandedOnInItsShortForm) {
    const test::TempDir dir;
    const fs::path app_dir = dir.path() / long_relative();
    fs::create_directories(app_dir);
    const auto handed = start_directory(app_dir);
    ASSERT_TRUE(handed) << describe(handed.error());
    EXPECT_LT(handed->size(), 259u);
    EXPECT_FALSE(handed->starts_with(L"\\\\?\\"));
    EXPECT_TRUE(fs::equivalent(fs::path(*handed), app_dir)) << fs::path(*handed);

    const fs::path short_dir = dir / "app dir";
    fs::create_directories(short_dir);
    EXPECT_EQ(start_directory(short_dir / "." / "sub" / ".."), short_dir.native());
}

} // namespace
} // namespace zento::platform::win32

namespace zento::platform::win32 {
namespace {

// Wine makes no links, so what keeps a link from being followed is checked as the calls receive it: with
// FILE_FLAG_OPEN_REPARSE_POINT CreateFileW opens a reparse point itself, never what it leads to, and
// CREATE_NEW fails on any entry at the name, a link included (CreateFile's remarks).
TEST(Win32ReleaseFiles, TheCallsOpenReparsePointsThemselves) {
    const CreateCall input = input_call();
    EXPECT_EQ(input.access, static_cast<DWORD>(GENERIC_READ));
    EXPECT_EQ(input.share, static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_DELETE));
    EXPECT_EQ(input.disposition, static_cast<DWORD>(OPEN_EXISTING));
    EXPECT_EQ(input.flags, static_cast<DWORD>(FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN));
    const CreateCall made = new_file_call();
    EXPECT_EQ(made.disposition, static_cast<DWORD>(CREATE_NEW));
    EXPECT_EQ(made.flags, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
    EXPECT_EQ(made.share & FILE_SHARE_WRITE, 0u);
}

TEST(Win32ReleaseFiles, AReparsePointOrAFolderOpenedForReadingIsRefused) {
    struct Case {
        DWORD attributes;
        bool refused;
        bool link;
    };
    for (const Case& c :
         {Case{FILE_ATTRIBUTE_NORMAL, false, false}, Case{FILE_ATTRIBUTE_ARCHIVE, false, false},
          Case{FILE_ATTRIBUTE_REPARSE_POINT, true, true},
          Case{FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_OFFLINE, true, true},
          Case{FILE_ATTRIBUTE_DIRECTORY, true, false},
          Case{FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, true, true}}) {
        const auto refusal = input_refusal(c.attributes);
        EXPECT_EQ(refusal.has_value(), c.refused) << std::hex << c.attributes;
        if (refusal) {
            EXPECT_EQ(refusal->link, c.link) << std::hex << c.attributes;
        }
    }
}

// What runs under Wine: a new file is never made over what is there, and the file opened for reading is
// the one listed.
TEST(Win32ReleaseFiles, NewFilesAndListedIdentities) {
    const test::TempDir dir;
    test::write_file(dir / "taken.zip.partial", "earlier");
    auto folder = Directory::open(dir.path());
    ASSERT_TRUE(folder);
    const auto taken = folder->create_new_file("taken.zip.partial");
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().code, ERROR_FILE_EXISTS);
    EXPECT_EQ(test::read_file(dir / "taken.zip.partial"), "earlier");
    auto made = folder->create_new_file("new.zip.partial");
    ASSERT_TRUE(made) << describe(made.error());
    ASSERT_TRUE(made->write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("abc"), 3)));
    const auto made_identity = made->identity();
    made->close();
    const auto listed = folder->list();
    ASSERT_TRUE(listed);
    const auto entry =
        std::ranges::find(*listed, std::filesystem::path("new.zip.partial"), &Directory::ListedEntry::name);
    ASSERT_NE(entry, listed->end());
    EXPECT_EQ(entry->type, Directory::EntryType::File);
    EXPECT_EQ(entry->size, 3u);
    auto input = folder->open_input("new.zip.partial");
    ASSERT_TRUE(input);
    EXPECT_EQ(input->identity(), entry->identity);
    ASSERT_TRUE(made_identity);
    EXPECT_EQ(*made_identity, entry->identity);
    EXPECT_EQ(folder->entry_type("none"), Directory::EntryType::Missing);
}

} // namespace
} // namespace zento::platform::win32
