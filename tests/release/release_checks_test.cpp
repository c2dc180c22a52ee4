/*
 * Runs check_release over trees made from bare names, and scan_release over real folders in a
 * temporary directory. The checks sort their findings into refusals and warnings, and the tests
 * compare whole Finding values, so kind, paths, length and order all count. The parameterized
 * suite holds one broken rule per case; the single tests cover names that come close to a rule,
 * the warnings and the scan. The last test joins both halves by feeding a scanned tree with links,
 * a FIFO and a badly encoded name to the checks.
 */
#include "common/temp_dir.h"
#include "release/release_checks.h"
#include "release/wording.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace zento::release {
namespace {

// A tree as scan_release lists it, from names alone: the checks judge names, not the files behind them.
ReleaseTree tree_of(std::vector<std::string> names) {
    ReleaseTree tree;
    // The scan lists entries in name order and the findings come out in entry order, so the names
    // are sorted here to let a case list them in whatever order reads best.
    std::ranges::sort(names);
    for (const std::string& name : names) {
        // A trailing slash marks an empty folder, as in the scan's own listing, and picks a
        // folder's mode over a regular file's. Other folders exist just as the leading part of a
        // file's name.
        tree.entries.push_back({name, {}, 0, name.ends_with('/') ? 040755u : 0100644u});
    }
    return tree;
}

// Used for the failure messages, so that a failed comparison prints the sentences a user would
// read instead of raw Finding values.
std::vector<std::string> words(const std::vector<Finding>& findings) {
    std::vector<std::string> texts;
    for (const Finding& finding : findings) {
        texts.push_back(describe(finding));
    }
    return texts;
}

// One broken rule: the names in the tree, the path given as the exe, and the single refusal they
// must lead to. The label becomes part of the test's name, so it must be unique and hold letters,
// digits and underscores only.
struct RefusalCase {
    std::string label;
    std::vector<std::string> names;
    std::string exe;
    FindingKind kind;
    std::vector<std::string> named; // the paths the one refusal names
};

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, EachRefusalNamesItsPaths) {
    const RefusalCase& c = GetParam();
    const Findings findings = check_release(tree_of(c.names), c.exe, {});
    // An assertion, because the next line indexes the first refusal. The exact count also shows
    // that one fault is not reported twice: "con.exe" is absent from its tree, yet it is refused
    // as not startable and not as missing too.
    ASSERT_EQ(findings.refusals.size(), 1u) << testing::PrintToString(words(findings.refusals));
    EXPECT_EQ(findings.refusals[0], (Finding{c.kind, c.named})) << describe(findings.refusals[0]);
}

// A refusal names the shortest path at fault: "nul/readme.txt" is refused as "nul", and "dir
// /a.txt" as "dir " with its trailing space. The device rule ignores case and extension and takes
// a superscript digit for a digit. A short name is "~" and digits right before the last extension,
// or at the end of a name without one, in files and folders alike. Case clashes reach beyond ASCII
// and also join a file "Data" with the folder that "data/x.txt" implies; the capital comes first
// because it sorts first.
INSTANTIATE_TEST_SUITE_P(
    Names, Refusals,
    testing::Values(
        RefusalCase{"device", {"Zento.exe", "aux.txt"}, "Zento.exe", FindingKind::Reserved, {"aux.txt"}},
        RefusalCase{"numbered_device_in_folder",
                    {"Zento.exe", "plugins/COM1.dll"},
                    "Zento.exe",
                    FindingKind::Reserved,
                    {"plugins/COM1.dll"}},
        RefusalCase{
            "device_folder", {"Zento.exe", "nul/readme.txt"}, "Zento.exe", FindingKind::Reserved, {"nul"}},
        RefusalCase{"superscript_device",
                    {"Zento.exe", "lpt\u00B9.log"},
                    "Zento.exe",
                    FindingKind::Reserved,
                    {"lpt\u00B9.log"}},
        RefusalCase{"trailing_dot", {"Zento.exe", "notes."}, "Zento.exe", FindingKind::Reserved, {"notes."}},
        RefusalCase{
            "trailing_space", {"Zento.exe", "dir /a.txt"}, "Zento.exe", FindingKind::Reserved, {"dir "}},
        RefusalCase{"colon", {"Zento.exe", "a:b.txt"}, "Zento.exe", FindingKind::Reserved, {"a:b.txt"}},
        RefusalCase{"control_character",
                    {"Zento.exe", "bell\x07.txt"},
                    "Zento.exe",
                    FindingKind::Forbidden,
                    {"bell\x07.txt"}},
        RefusalCase{
            "question_mark", {"Zento.exe", "why?.txt"}, "Zento.exe", FindingKind::Forbidden, {"why?.txt"}},
        RefusalCase{
            "backslash", {"Zento.exe", "a\\b.txt"}, "Zento.exe", FindingKind::Forbidden, {"a\\b.txt"}},
        RefusalCase{"short_name",
                    {"Zento.exe", "ZENTO_~1.EXE"},
                    "Zento.exe",
                    FindingKind::ShortName,
                    {"ZENTO_~1.EXE"}},
        RefusalCase{"short_name_folder_without_extension",
                    {"Zento.exe", "PROGRA~12/readme.txt"},
                    "Zento.exe",
                    FindingKind::ShortName,
                    {"PROGRA~12"}},
        RefusalCase{"short_name_dotted",
                    {"Zento.exe", "lib/core.v2~3.dll"},
                    "Zento.exe",
                    FindingKind::ShortName,
                    {"lib/core.v2~3.dll"}},
        RefusalCase{"case",
                    {"Zento.exe", "Lib.dll", "lib.dll"},
                    "Zento.exe",
                    FindingKind::CaseClash,
                    {"Lib.dll", "lib.dll"}},
        RefusalCase{"case_beyond_ascii",
                    {"Zento.exe", "Ảnh.png", "ảnh.png"},
                    "Zento.exe",
                    FindingKind::CaseClash,
                    {"Ảnh.png", "ảnh.png"}},
        RefusalCase{"file_and_folder",
                    {"Zento.exe", "Data", "data/x.txt"},
                    "Zento.exe",
                    FindingKind::CaseClash,
                    {"Data", "data"}},
        RefusalCase{"exe_missing", {"zento.bin"}, "Zento.exe", FindingKind::ExeMissing, {"Zento.exe"}},
        RefusalCase{"exe_folder", {"Zento.exe/a.txt"}, "Zento.exe", FindingKind::ExeFolder, {"Zento.exe"}},
        RefusalCase{
            "exe_outside", {"Zento.exe"}, "../Zento.exe", FindingKind::ExeNotStartable, {"../Zento.exe"}},
        RefusalCase{"exe_device", {"Zento.exe"}, "con.exe", FindingKind::ExeNotStartable, {"con.exe"}}),
    [](const auto& refusal) { return refusal.param.label; });

// Names that come close to a rule without breaking it: "notes~.txt" has no digits after the tilde,
// "a~b1.txt" has a letter there, "backup.~1" has the tilde in its extension, and "~" stands alone
// as a folder. Inner spaces and Vietnamese letters are allowed, and "old.dll" is deleted but not
// shipped, so it brings no warning.
TEST(ReleaseChecks, ACleanTreePasses) {
    const Findings findings =
        check_release(tree_of({"Zento.exe", "bin/Zento Helper.dll", "Tiếng Việt/ghi chú.txt", "empty/",
                               "notes~.txt", "a~b1.txt", "backup.~1", "~/x.txt"}),
                      "Zento.exe", std::vector<std::string>{"old.dll"});
    EXPECT_TRUE(findings.refusals.empty()) << testing::PrintToString(words(findings.refusals));
    EXPECT_TRUE(findings.warnings.empty()) << testing::PrintToString(words(findings.warnings));
}

// The exe is given as a path within the release, folder included, and is looked up as such.
TEST(ReleaseChecks, AnExeInAFolderIsFound) {
    EXPECT_TRUE(check_release(tree_of({"bin/Zento.exe"}), "bin/Zento.exe", {}).refusals.empty());
}

// The install folder, a separator and the path: 120 + 1 + 138 characters and the NUL fill MAX_PATH's 260;
// one more passes it.
TEST(ReleaseChecks, WarnsOfPathsThatPass260InADeepFolder) {
    const std::string fits = std::string(138, 'a');
    const std::string passes = std::string(139, 'b');
    // 60 + 1 + 10 + 67 + 1 makes 139 characters, but 141 bytes, since the last letter takes three
    // in UTF-8. The length in the warning below shows that characters are counted, not bytes.
    const std::string vietnamese =
        std::string(60, 'c') + "/" + std::string(10, 'd') + std::string(67, 'x') + "ệ";
    const Findings findings =
        check_release(tree_of({"Zento.exe", fits, passes, vietnamese}), "Zento.exe", {});
    EXPECT_TRUE(findings.refusals.empty());
    // With 139 characters the sum is 120 + 1 + 139 + 1 = 261, one past the limit. The name of 138
    // gives exactly 260 and brings no warning.
    EXPECT_EQ(findings.warnings, (std::vector<Finding>{{FindingKind::LongPath, {passes}, 139},
                                                       {FindingKind::LongPath, {vietnamese}, 139}}))
        << testing::PrintToString(words(findings.warnings));
}

// Deleted paths are matched under Windows' rules: case is ignored and a "." segment is dropped.
// The warning still quotes the path as it was written in the list, so that it can be found there;
// "gone.dll" is not shipped and stays silent.
TEST(ReleaseChecks, WarnsOfFilesBothDeletedAndShipped) {
    const std::vector<std::string> deleted = {"Lib.dll", "plugins/./old.dll", "gone.dll"};
    const Findings findings =
        check_release(tree_of({"Zento.exe", "lib.dll", "plugins/old.dll"}), "Zento.exe", deleted);
    EXPECT_TRUE(findings.refusals.empty());
    EXPECT_EQ(findings.warnings,
              (std::vector<Finding>{{FindingKind::DeletedAndShipped, {"Lib.dll"}},
                                    {FindingKind::DeletedAndShipped, {"plugins/./old.dll"}}}))
        << testing::PrintToString(words(findings.warnings));
}

TEST(ReleaseScan, ListsFilesAndEmptyFoldersInNameOrder) {
    test::TempDir dir;
    test::write_file(dir / "r/b.txt", "b");
    test::write_file(dir / "r/a/x.txt", "xx");
    std::filesystem::create_directories(dir / "r/empty/inner");
    // This folder tells two orders apart: "." sorts before "/", so "a.d/" precedes "a/x.txt" when
    // whole paths are compared, while a walk folder by folder would list the contents of "a"
    // first.
    std::filesystem::create_directories(dir / "r/a.d");
    auto tree = scan_release(dir / "r");
    ASSERT_TRUE(tree) << describe(tree.error());
    std::vector<std::string> names;
    for (const PackEntry& entry : tree->entries) {
        names.push_back(entry.name);
    }
    // A folder gets an entry of its own only when it holds nothing. "a" is implied by its file,
    // and "empty" by "empty/inner/".
    EXPECT_EQ(names, (std::vector<std::string>{"a.d/", "a/x.txt", "b.txt", "empty/inner/"}));
    EXPECT_EQ(tree->entries[1].size, 2u);
    EXPECT_EQ(tree->entries[0].unix_mode, 040755u);
}

// A plain file and a path that does not exist give the same error, and the failure carries the
// path that was asked for.
TEST(ReleaseScan, RefusesWhatIsNotAFolder) {
    test::TempDir dir;
    test::write_file(dir / "file", "x");
    for (const auto& path : {dir / "file", dir / "missing"}) {
        const auto tree = scan_release(path);
        ASSERT_FALSE(tree) << path;
        EXPECT_EQ(tree.error(), (ScanFailure{ScanError::NotFolder, path}));
    }
}

#ifndef _WIN32
// Linux shows what Windows names cannot: links, FIFOs and names that are not UTF-8; and the execute bit.
TEST(ReleaseScan, LinksSpecialFilesAndBytesThatAreNotUtf8) {
    test::TempDir dir;
    test::write_file(dir / "r/Zento.exe", "MZ");
    // Adding the owner's execute bit alone is enough for the entry to get mode 0755 below: the
    // scan records one of two fixed file modes, not the bits found on disk.
    std::filesystem::permissions(dir / "r/Zento.exe", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    test::write_file(dir / "r/plain.txt", "x");
    std::filesystem::create_symlink("plain.txt", dir / "r/link.txt");
    // A scan that followed this link would walk the whole file system; it must be listed as a link
    // and not entered.
    std::filesystem::create_directory_symlink("/", dir / "r/root");
    ASSERT_EQ(mkfifo((dir / "r/pipe").c_str(), 0600), 0);
    // The byte E9 starts a three-byte sequence in UTF-8, and the "." after it cannot continue one,
    // so the name is invalid. The scan reports it with U+FFFD in the byte's place.
    test::write_file(dir.path() / "r" / "latin1-\xE9.txt", "x");
    auto tree = scan_release(dir / "r");
    ASSERT_TRUE(tree) << describe(tree.error());
    EXPECT_EQ(tree->links, (std::vector<std::string>{"link.txt", "root"}));
    EXPECT_EQ(tree->not_regular, std::vector<std::string>{"pipe"});
    EXPECT_EQ(tree->not_utf8, std::vector<std::string>{"latin1-\uFFFD.txt"});
    // The two links, the FIFO and the badly encoded name go to lists of their own and stay out of
    // the entries. "Zento.exe" comes first because capitals sort before small letters.
    ASSERT_EQ(tree->entries.size(), 2u);
    EXPECT_EQ(tree->entries[0].unix_mode, 0100755u);
    EXPECT_EQ(tree->entries[1].unix_mode, 0100644u);
    const Findings findings = check_release(*tree, "Zento.exe", {});
    // The refusals follow the scan's lists in turn: links, then what is not regular, then names
    // that are not UTF-8.
    EXPECT_EQ(findings.refusals, (std::vector<Finding>{{FindingKind::Link, {"link.txt"}},
                                                       {FindingKind::Link, {"root"}},
                                                       {FindingKind::NotRegular, {"pipe"}},
                                                       {FindingKind::NotUtf8, {"latin1-\uFFFD.txt"}}}))
        << testing::PrintToString(words(findings.refusals));
}
#endif

} // namespace
} // namespace zento::release
