#include "common/status_log.h"
#include "common/temp_dir.h"
#include "common/text.h"
#include "common/tree_snapshot.h"
#include "platform/paths.h"
#include "update/manifest.h"
#include "update/obsolete_files.h"

#include <gtest/gtest.h>
#include <set>

namespace zento {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// An install folder beside a folder that must never be touched:
//   install/{old.txt, readonly.dll (read-only), plugins/old.dll, plugins/other.dll, data/keep.txt, empty/}
//   outside/victim.txt
struct InstallTree {
    InstallTree() {
        for (const char* name :
             {"install/old.txt", "install/readonly.dll", "install/plugins/old.dll",
              "install/plugins/other.dll", "install/data/keep.txt", "outside/victim.txt"}) {
            // Has to make the parent folders too, since nothing before it creates install or
            // plugins.
            test::write_file(root / name, name);
        }
        // create_directory makes a single level, so this must follow the loop that brings install
        // into being.
        fs::create_directory(install / "empty");
        // Windows refuses to delete a read-only file until that attribute is cleared, while POSIX
        // asks for write permission on the folder instead.
        fs::permissions(install / "readonly.dll", fs::perms::owner_read | fs::perms::group_read);
    }

    // Every file, directory and link below root, relative to it; directories end in "/".
    std::set<std::string> files() const {
        std::set<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
            // is_directory() follows links, so without the is_symlink() test a link to a folder
            // would be listed with "/" and "install/dir link" would not match. The iterator itself
            // does not descend into linked folders.
            found.insert(entry.path().lexically_relative(root.path()).generic_string() +
                         (entry.is_directory() && !entry.is_symlink() ? "/" : ""));
        }
        return found;
    }

    // Runs the step over entries in install_dir (install unless given); returns its statuses.
    std::vector<std::string> remove(const std::vector<std::string>& entries) const {
        return remove(entries, install);
    }
    // Takes the folder separately so that a test can hand over another path to the same install
    // folder, such as a link.
    static std::vector<std::string> remove(const std::vector<std::string>& entries,
                                           const fs::path& install_dir) {
        UpdateManifest manifest;
        manifest.files_to_delete = entries;
        test::StatusLog log;
        remove_obsolete_files(log.sender(), manifest, install_dir);
        return log.drain_progress();
    }

    // The opening and closing statuses, as text@percent. Both are expected even when count is 0,
    // and because whole lists are compared, an extra status for a skipped entry would fail the
    // test.
    static std::vector<std::string> statuses(int count) {
        return {"Đang xóa file cũ...@28.0", "Đã xóa " + std::to_string(count) + " file cũ@34.0"};
    }

    // Must stay above install, which is initialised from it: members are initialised in the order
    // they are declared.
    test::TempDir root;
    const fs::path install = root / "install";
};

TEST(RemoveObsoleteFiles, RemovesListedFilesInsideTheInstallFolderOnly) {
    struct Case {
        const char* what;
        std::vector<std::string> entries; // "{}" stands for the root folder
        int removed;
        // Written as files() prints them, relative to root and not to install: "install/old.txt",
        // not "old.txt".
        std::set<std::string> gone;
    };
    // The mixed list shows how the rules add up: of six entries the climbing name, the directory
    // and the second old.txt count for nothing, which leaves old.txt, plugins\old.dll and
    // readonly.dll, so 3.
    const std::vector<Case> cases = {
        {"nothing listed", {}, 0, {}},
        {"a missing file", {"missing.txt", "plugins/missing.dll"}, 0, {}},
        {"a directory, by any name",
         {"data", "data/", "plugins\\..\\data", "empty", ".", "plugins/.."},
         0,
         {}},
        {"a read-only file", {"readonly.dll"}, 1, {"install/readonly.dll"}},
        {"the same name twice", {"old.txt", "old.txt"}, 1, {"install/old.txt"}},
        {"a forward slash", {"plugins/old.dll"}, 1, {"install/plugins/old.dll"}},
        {"a backslash", {"plugins\\old.dll"}, 1, {"install/plugins/old.dll"}},
        {"a climb that stays inside", {"data/../old.txt"}, 1, {"install/old.txt"}},
        {"absolute names",
         {"{}/outside/victim.txt", "{}\\outside\\victim.txt", "C:\\outside\\victim.txt", "c:old.txt",
          "\\\\server\\share\\old.txt", "/old.txt"},
         0,
         {}},
        // The system would read such a name only up to the NUL, which names another file.
        {"names holding a NUL byte", {"old.txt\0.bak"s, "plugins\0/x"s, "plugins/old.dll\0"s}, 0, {}},
        {"climbing names",
         {"../outside/victim.txt", "..\\outside\\victim.txt", "plugins/../../outside/victim.txt"},
         0,
         {}},
        {"a mixed list",
         {"old.txt", "../outside/victim.txt", "data", "plugins\\old.dll", "old.txt", "readonly.dll"},
         3,
         {"install/old.txt", "install/plugins/old.dll", "install/readonly.dll"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree for each case, because several cases remove the same file: old.txt goes in
        // "the same name twice" and must be there again for "a climb that stays inside".
        InstallTree tree;
        std::vector<std::string> entries;
        for (const std::string& entry : c.entries) {
            // The temporary root is known only at run time. Filling it in gives absolute names of
            // a victim that really exists, so following one would show in the listing.
            entries.push_back(fill_text(entry, {tree.root.path().string()}));
        }
        std::set<std::string> expected = tree.files();
        for (const std::string& name : c.gone) {
            // erase() returns 0 for a name that is not in the tree, so a misspelt path in gone
            // stops the test here instead of quietly weakening the comparison.
            ASSERT_EQ(expected.erase(name), 1u) << name;
        }

        EXPECT_EQ(tree.remove(entries), InstallTree::statuses(c.removed));
        EXPECT_EQ(tree.files(), expected);
    }
}

// Windows takes these for devices or trims them to another file's name (old.txt, plugins/old.dll): skipped.
TEST(RemoveObsoleteFiles, SkipsNamesThatWindowsTurnsIntoDevicesOrOtherNames) {
    if constexpr (!platform::WINDOWS_FILE_NAMES) {
        GTEST_SKIP() << "Linux takes them as they are written";
    }
    InstallTree tree;
    const auto before = tree.files();
    // The trimmed forms point at files the tree does hold: "plugins./old.dll" would reach
    // plugins/old.dll. Passing them through would therefore change the listing as well as the
    // count.
    EXPECT_EQ(tree.remove({"old.txt.", "old.txt ", "old.txt. .", "plugins./old.dll", "plugins /old.dll",
                           "nul", "CON.txt", "plugins/com1.dll", "old.txt:$DATA"}),
              InstallTree::statuses(0));
    EXPECT_EQ(tree.files(), before);
}

// The counterpart of the test above: where these names are ordinary, the files are created first
// and all eight must be removed.
TEST(RemoveObsoleteFiles, RemovesNamesThatOnlyWindowsReservesAsOrdinaryFilesElsewhere) {
    if constexpr (platform::WINDOWS_FILE_NAMES) {
        GTEST_SKIP() << "Windows cannot hold such files under these names";
    }
    InstallTree tree;
    const auto before = tree.files();
    const std::vector<std::string> names = {"nul.txt",   "con",       "plugins/COM1.dll", "lpt\u00B9",
                                            "trailing.", "trailing ", "data./x",          "file:stream"};
    for (const std::string& name : names) {
        test::write_file(tree.install / name, name);
    }
    EXPECT_EQ(tree.remove(names), InstallTree::statuses(static_cast<int>(names.size())));
    std::set<std::string> left = tree.files();
    // Writing "data./x" also made the folder "data.". The step removes the file and leaves the
    // folder, so it is taken out before comparing with the listing made earlier.
    left.erase("install/data./");
    EXPECT_EQ(left, before);
}

// Links in the install folder that lead into the folder beside it:
//   install/linked -> outside, install/dir link -> outside (directories)
//   install/victim link.txt -> outside/victim.txt, install/dangling.dll -> outside/gone.dll (files)
struct LinkedInstallTree : InstallTree {
    LinkedInstallTree() {
        // The error is ignored on purpose: a system that refuses links must not throw out of the
        // constructor, and made is worked out from what is on disk.
        std::error_code ec;
        fs::create_directory_symlink(outside, install / "linked", ec);
        fs::create_directory_symlink(outside, install / "dir link", ec);
        fs::create_symlink(outside / "victim.txt", install / "victim link.txt", ec);
        fs::create_symlink(outside / "gone.dll", install / "dangling.dll", ec);
        // Samples one link of each kind, to a directory and to a file; is_symlink() looks at the
        // link itself, so a dangling one counts.
        made = fs::is_symlink(install / "linked") && fs::is_symlink(install / "dangling.dll");
    }
    const fs::path outside = root / "outside";
    bool made = false; // Wine answers success to CreateSymbolicLinkW and makes nothing
};

TEST(RemoveObsoleteFiles, LinksAreNeverFollowedAndAreRemovedAsLinks) {
    LinkedInstallTree tree;
    if (!tree.made) {
        GTEST_SKIP() << "this system makes no links";
    }
    const auto outside_before = test::tree_snapshot(tree.outside);
    std::set<std::string> expected = tree.files();
    for (const char* gone : {"install/victim link.txt", "install/dangling.dll", "install/dir link"}) {
        ASSERT_EQ(expected.erase(gone), 1u) << gone;
    }
    // The first three names pass through install/linked, the third after normalising to
    // linked/victim.txt, and are skipped. The last three name a link as their final part, so the
    // link goes and its target stays: 3 removed.
    EXPECT_EQ(tree.remove({"linked/victim.txt", "linked\\victim.txt", "linked/../linked/victim.txt",
                           "victim link.txt", "dangling.dll", "dir link"}),
              InstallTree::statuses(3));
    EXPECT_EQ(test::tree_snapshot(tree.outside), outside_before);
    EXPECT_EQ(tree.files(), expected);
}

TEST(RemoveObsoleteFiles, AnInstallFolderReachedThroughALinkIsWorkedIn) {
    InstallTree tree;
    std::error_code ec;
    // Here the link is on the way to the install folder, not below it, so it must not block the
    // removal.
    fs::create_directory_symlink(tree.install, tree.root / "shortcut", ec);
    if (!fs::is_symlink(tree.root / "shortcut")) {
        GTEST_SKIP() << "this system makes no links";
    }
    EXPECT_EQ(InstallTree::remove({"old.txt", "plugins/old.dll"}, tree.root / "shortcut"),
              InstallTree::statuses(2));
    // Checked through the real path, to show that the files behind the link went.
    EXPECT_FALSE(fs::exists(tree.install / "old.txt"));
    EXPECT_FALSE(fs::exists(tree.install / "plugins/old.dll"));
    EXPECT_TRUE(fs::exists(tree.install / "plugins/other.dll"));
}

// Restores the process's current directory when it goes.
class CurrentDirectory {
public:
    // saved_ is initialised before the body runs, so it holds the directory from before the
    // change.
    explicit CurrentDirectory(const fs::path& path) : saved_(fs::current_path()) { fs::current_path(path); }
    ~CurrentDirectory() { fs::current_path(saved_); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    fs::path saved_;
};

TEST(RemoveObsoleteFiles, LooksOnlyInTheInstallFolderNotTheCurrentDirectory) {
    InstallTree tree;
    // These names exist below cwd and not below install, so a step that resolved entries against
    // the current directory would find and delete them.
    test::write_file(tree.root / "cwd" / "only_here.txt", "x");
    test::write_file(tree.root / "cwd" / "plugins" / "only_here.dll", "x");
    const auto before = tree.files();
    {
        // The inner block puts the old directory back before the tree is listed and destroyed.
        const CurrentDirectory in_cwd(tree.root / "cwd");
        EXPECT_EQ(tree.remove({"only_here.txt", "plugins/only_here.dll"}), InstallTree::statuses(0));
    }
    EXPECT_EQ(tree.files(), before);
}

} // namespace
} // namespace zento
