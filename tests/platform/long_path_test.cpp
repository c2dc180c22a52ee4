// The extended-length form of the paths handed to the Win32 file calls, as text: the same on every platform.
#include "platform/detail/win32/long_path.h"

#include <gtest/gtest.h>
#include <string>

namespace zento::platform::win32 {
namespace {

// Each character is converted on its own, so a code beyond the range of char would be cut and two
// different paths could compare equal.
std::string narrow(std::wstring_view text) {
    return std::string(text.begin(), text.end()); // the cases are ASCII
}

TEST(ExtendedLengthPath, AbsolutePathsAreNormalisedAndPrefixed) {
    struct Case {
        std::wstring path;
        std::wstring expected;
    };
    // One component of 300 characters is already longer than MAX_PATH, 260, so its case shows a
    // long name coming through uncut.
    const std::wstring long_level(300, L'x');
    for (const Case& c : {
             // The root is a floor for "..": in C:\a\b/../../..\..\x the first two take off b and
             // a, the other two find nothing to remove, and C:\x is left. In a network path the
             // floor is server\share. A trailing separator is dropped, except right after a root,
             // where it is kept or added.
             Case{L"C:\\Zento\\Zento.exe", L"\\\\?\\C:\\Zento\\Zento.exe"},
             Case{L"c:/Zento/plugins/a.dll", L"\\\\?\\c:\\Zento\\plugins\\a.dll"},
             Case{L"C:\\Zento\\.\\a\\..\\b\\\\c\\", L"\\\\?\\C:\\Zento\\b\\c"},
             Case{L"C:\\a\\b/../../..\\..\\x", L"\\\\?\\C:\\x"},
             Case{L"C:\\", L"\\\\?\\C:\\"},
             Case{L"C:/..", L"\\\\?\\C:\\"},
             Case{L"C:\\Zento\\" + long_level + L"\\f.txt", L"\\\\?\\C:\\Zento\\" + long_level + L"\\f.txt"},
             // The prefix keeps what the system's own normalisation would strip.
             Case{L"C:\\Zento\\name. \\f", L"\\\\?\\C:\\Zento\\name. \\f"},
             Case{L"\\\\server\\share\\dir\\f.txt", L"\\\\?\\UNC\\server\\share\\dir\\f.txt"},
             Case{L"//server/share/dir/../f.txt", L"\\\\?\\UNC\\server\\share\\f.txt"},
             Case{L"\\\\server\\share\\..\\..\\x", L"\\\\?\\UNC\\server\\share\\x"},
             Case{L"\\\\server\\share", L"\\\\?\\UNC\\server\\share\\"},
             // Already extended or a device: taken as it is, ".." included.
             Case{L"\\\\?\\C:\\a\\..\\b", L"\\\\?\\C:\\a\\..\\b"},
             Case{L"\\\\?\\UNC\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
             Case{L"\\\\.\\pipe\\name", L"\\\\.\\pipe\\name"},
         }) {
        // The current directory lies on a drive that no case names, so a result that drew on it
        // would not match.
        EXPECT_EQ(narrow(extended_length_path(c.path, L"D:\\elsewhere")), narrow(c.expected))
            << narrow(c.path);
    }
}

TEST(ExtendedLengthPath, RelativePathsAreTakenFromTheCurrentDirectory) {
    struct Case {
        std::wstring path;
        std::wstring current;
        std::wstring expected;
    };
    for (const Case& c : {
             // The path decides how much of the current directory is used: a\b.txt takes all of
             // it, \x only its root. C:x also takes all of it, since the drives match apart from
             // case, and the result keeps the directory's c:. D:x names another drive than the
             // current one and starts at that drive's root.
             Case{L"a\\b.txt", L"C:\\work", L"\\\\?\\C:\\work\\a\\b.txt"},
             Case{L"a/b.txt", L"C:\\work\\", L"\\\\?\\C:\\work\\a\\b.txt"},
             Case{L"..\\x", L"C:\\work\\sub", L"\\\\?\\C:\\work\\x"},
             Case{L"..\\..\\..\\x", L"C:\\work", L"\\\\?\\C:\\x"},
             Case{L"", L"C:\\work", L"\\\\?\\C:\\work"},
             Case{L".", L"C:\\", L"\\\\?\\C:\\"},
             Case{L"\\x", L"C:\\work", L"\\\\?\\C:\\x"},
             Case{L"\\x", L"\\\\server\\share\\work", L"\\\\?\\UNC\\server\\share\\x"},
             Case{L"C:x", L"c:\\work", L"\\\\?\\c:\\work\\x"},
             Case{L"D:x", L"C:\\work", L"\\\\?\\D:\\x"},
             Case{L"a", L"\\\\server\\share\\work", L"\\\\?\\UNC\\server\\share\\work\\a"},
             Case{L"a", L"\\\\?\\C:\\work", L"\\\\?\\C:\\work\\a"},
             Case{L"a", L"\\\\?\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share\\a"},
         }) {
        EXPECT_EQ(narrow(extended_length_path(c.path, c.current)), narrow(c.expected))
            << narrow(c.path) << " in " << narrow(c.current);
    }
}

TEST(ExtendedLengthPath, ThePrefixComesOffForPeopleToRead) {
    struct Case {
        std::wstring path;
        std::wstring expected;
    };
    // The prefix comes off only before a drive or UNC, where the rest still works as an ordinary
    // path. A volume name has no such form and keeps it.
    for (const Case& c : {Case{L"\\\\?\\C:\\Zento\\a.dll", L"C:\\Zento\\a.dll"},
                          Case{L"\\\\?\\UNC\\server\\share\\a.dll", L"\\\\server\\share\\a.dll"},
                          Case{L"C:\\Zento", L"C:\\Zento"}, Case{L"\\\\.\\pipe\\name", L"\\\\.\\pipe\\name"},
                          Case{L"\\\\?\\Volume{1234}\\x", L"\\\\?\\Volume{1234}\\x"}}) {
        EXPECT_EQ(narrow(without_extended_prefix(c.path)), narrow(c.expected)) << narrow(c.path);
    }
}

TEST(ExtendedLengthPath, CurrentDirectoriesStopShortOfMaxPath) {
    const std::wstring base = L"C:\\";
    struct Case {
        std::wstring path;
        bool fits;
    };
    // A current directory needs room for a closing backslash and the NUL: 3 + 255 = 258 characters
    // and those two make 260. A backslash already there is not counted again, so 259 characters
    // ending in one still fit.
    for (const Case& c :
         {Case{base + std::wstring(255, L'a'), true}, Case{base + std::wstring(256, L'a'), false},
          Case{base + std::wstring(255, L'a') + L"\\", true},
          Case{base + std::wstring(256, L'a') + L"\\", false}, Case{base, true}}) {
        EXPECT_EQ(fits_current_directory(c.path), c.fits) << c.path.size();
    }
    // Without a backslash to reserve, 3 + 256 = 259 characters and the NUL just fill MAX_PATH.
    EXPECT_TRUE(fits_max_path(base + std::wstring(256, L'a')));
    EXPECT_FALSE(fits_max_path(base + std::wstring(257, L'a')));
}

} // namespace
} // namespace zento::platform::win32
