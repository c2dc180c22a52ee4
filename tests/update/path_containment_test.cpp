/*
 * Checks how a file name taken from outside is turned into a path under a base directory, or
 * refused. The first tests cover names that climb out or carry a root or drive, then names that
 * normalise to something inside. The rest cover the trailing separator that marks a directory and
 * the names Windows reserves, first alone and then as part of resolving under each system's rules.
 */
#include "platform/paths.h"
#include "update/path_containment.h"

#include <gtest/gtest.h>

namespace zento {
namespace {

// A name and the path it resolves to.
struct Case {
    const char* name;
    // Put together component by component, so the expectation holds whichever separator the system
    // prefers.
    std::filesystem::path expected;
};

// Both separators and drive letters count on either system, so a name is not accepted on one and
// refused on the other. "a/../../x" goes down one level, back to the base and then above it. A
// drive letter is refused in a later component too, since joining such a path on Windows can
// replace the base.
TEST(ResolveInside, NamesThatLeadOutAreRefused) {
    const std::filesystem::path base = "/opt/zento";
    for (const char* name :
         {"", "/etc/passwd", "\\Windows\\x.dll", "C:/x", "c:x", "C:\\x", "\\\\server\\share\\x",
          "//server/share/x", "..", "../x", "a/../../x", "a\\..\\..\\x", "./../x", "a/b/../../../x",
          "\\\\?\\C:\\x", "C:", "a/C:/x", "a\\c:x", "a/b/Z:"}) {
        EXPECT_EQ(resolve_inside(base, name), std::nullopt) << name;
    }
}

// Here ".." is allowed as long as the name does not climb above the base; "a/.." gives the base
// itself, which a caller must expect. "data/" loses its separator, so whether a directory was
// meant has to be asked of the original name. The Vietnamese name goes through path_from_utf8
// because a plain char path on Windows is not read as UTF-8.
TEST(ResolveInside, NamesThatStayInsideAreNormalisedAndJoined) {
    const std::filesystem::path base = "/opt/zento";
    for (const Case& c :
         {Case{"Zento.exe", base / "Zento.exe"}, Case{"plugins/old.dll", base / "plugins" / "old.dll"},
          Case{"plugins\\old.dll", base / "plugins" / "old.dll"}, Case{"a/../b", base / "b"},
          Case{"a\\..\\b", base / "b"}, Case{"./a//b/./c", base / "a" / "b" / "c"},
          Case{"data/", base / "data"}, Case{"a/..", base},
          Case{"tiếng việt/tệp.txt", base / platform::path_from_utf8("tiếng việt/tệp.txt")}}) {
        EXPECT_EQ(resolve_inside(base, c.name), c.expected) << c.name;
    }
}

// Only the last character decides: a lone separator counts, while an empty name and a trailing
// space do not.
TEST(NamesDirectory, EitherSeparatorAtTheEndMakesADirectory) {
    const std::pair<const char*, bool> names[] = {
        {"data/", true}, {"dir\\", true},       {"a/b\\", true}, {"a\\b/", true}, {"\\", true},
        {"data", false}, {"dir\\x.txt", false}, {"a/b", false},  {"", false},     {"x.txt ", false},
    };
    for (const auto& [name, directory] : names) {
        EXPECT_EQ(names_directory(name), directory) << name;
    }
}

// A device name counts in either case, with extensions after it and with spaces before the dot,
// and the superscripts one to three count as port digits. A trailing dot or space is refused
// because Windows drops it, so two spellings would reach one file. A colon would name a stream.
TEST(WindowsReservedName, DevicesAndTrimmedNames) {
    for (const char* name :
         {"CON",        "con",         "Con",      "PRN",   "AUX",   "NUL",       "nul.txt",
          "NUL.tar.gz", "com1",        "COM1.dll", "com9",  "LPT1",  "lpt5.log",  "Lpt9",
          "CONIN$",     "conout$.txt", "nul .txt", "con  ", "aux.",  "COM\u00B9", "lpt\u00B2.txt",
          "com\u00B3",  "name.",       "name ",    "dir.",  "a.b. ", "...",       "file.txt:stream",
          "a:b",        "nul:"}) {
        EXPECT_TRUE(windows_reserved_name(name)) << name;
    }
}

// Near misses that have to stay usable: ports 0 and 10, a superscript four, two superscripts in a
// row, a leading space, and a device name standing only as the extension.
TEST(WindowsReservedName, OrdinaryNames) {
    for (const char* name :
         {"console", "nul_",      "nulx.txt",        "xnul",           "com",       "com0",        "com10",
          "lpt0",    "lpt",       "com1x",           "comA",           " con",      "a.con",       "file.txt",
          ".hidden", "com\u2074", "com\u00B9\u00B9", "t\u00EA\u0323p", "prn_1.2.3", "aux-data.bin"}) {
        EXPECT_FALSE(windows_reserved_name(name)) << name;
    }
}

// Windows rules refuse a name with a reserved component at any level; POSIX rules keep it as written
// (expected).
TEST(ResolveInside, ReservedNamesUnderEachSystemsRules) {
    const std::filesystem::path base = "/opt/zento";
    for (const Case& c :
         {Case{"nul.txt", base / "nul.txt"}, Case{"plugins/COM1.dll", base / "plugins" / "COM1.dll"},
          Case{"con/readme.txt", base / "con" / "readme.txt"}, Case{"README.txt.", base / "README.txt."},
          Case{"data /x", base / "data " / "x"}, Case{"a/lpt3.", base / "a" / "lpt3."},
          Case{"x.txt:s", base / "x.txt:s"}, /* not a drive letter: */ Case{"1:x", base / "1:x"}}) {
        // The rules are passed explicitly, so both sets are tested whichever system runs the test.
        EXPECT_EQ(resolve_inside(base, c.name, NameRules::Posix), c.expected) << c.name;
        EXPECT_EQ(resolve_inside(base, c.name, NameRules::Windows), std::nullopt) << c.name;
        // relative_inside has to agree with resolve_inside: the base joined with its result gives
        // the same path, and it refuses the same names.
        const auto relative = relative_inside(c.name, NameRules::Posix);
        EXPECT_TRUE(relative && base / *relative == c.expected) << c.name;
        EXPECT_EQ(relative_inside(c.name, NameRules::Windows), std::nullopt) << c.name;
        // Without explicit rules the platform's own apply, so the expectation depends on the
        // system.
        EXPECT_EQ(resolve_inside(base, c.name),
                  platform::WINDOWS_FILE_NAMES ? std::nullopt : std::optional(c.expected))
            << c.name;
    }
    // Only the levels that remain once the name is normalised are joined, so only they are looked at.
    for (NameRules rules : {NameRules::Posix, NameRules::Windows}) {
        // "nul" is cancelled by the ".." after it, leaving a and b, so even the Windows rules
        // accept the name.
        EXPECT_EQ(resolve_inside(base, "a/nul/../b", rules), base / "a" / "b");
        EXPECT_EQ(resolve_inside(base, "plugins/old.dll", rules), base / "plugins" / "old.dll");
    }
}

} // namespace
} // namespace zento
