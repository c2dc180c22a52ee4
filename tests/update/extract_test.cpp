#include "common/child_process.h"
#include "common/fake_clock.h"
#include "common/fifos_and_sockets.h"
#include "common/status_log.h"
#include "common/stored_zip.h"
#include "common/temp_dir.h"
#include "common/test_bytes.h"
#include "common/text.h"
#include "common/tree_snapshot.h"
#include "update/extract.h"
#include "update/failure_text.h"
#include "update/zip_fixture.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <sys/wait.h>

namespace zento {
namespace {

namespace fs = std::filesystem;
using test::noise;
using test::read_file;
using test::write_file;
using test::ZipEntry;

Progress extracting() {
    return {"Đang giải nén...", 88.0f};
}
Progress extracted() {
    return {"Giải nén xong", 94.0f};
}
// Extraction fills the range from 88 to 94 percent, in proportion to the entries done: 8 of 20
// gives 88 + 6 * 8 / 20 = 90.4. The total must not be zero, as 0 / 0 in floating point is not a
// number. The empty package meets this by expecting no count at all.
Progress entry_count(std::size_t done, std::size_t total) {
    return {"Đang giải nén... " + std::to_string(done) + "/" + std::to_string(total),
            88.0f + 6.0f * static_cast<float>(done) / static_cast<float>(total)};
}

std::vector<UpdateStatus> statuses(std::initializer_list<Progress> progress) {
    return {progress.begin(), progress.end()};
}

// Returns paths relative to dir, with a slash after directories so that a file and a directory of
// the same name compare as different. The iterator does not descend into linked directories, and
// it throws if dir does not exist.
std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        names.insert(fs::relative(entry.path(), dir).string() + (entry.is_directory() ? "/" : ""));
    }
    return names;
}

// What a test compares of a failure: its kind and the values that kind carries.
struct Seen {
    ExtractFailureKind kind = ExtractFailureKind::Zip;
    PackageZipFailure zip{};
    fs::path path{};
    std::int64_t os_code = 0;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* out) {
    *out << "kind " << static_cast<int>(seen.kind) << ", zip stage " << static_cast<int>(seen.zip.stage)
         << " error " << static_cast<int>(seen.zip.error) << ", path " << seen.path << ", os error "
         << seen.os_code;
}

// Nothing when the extraction succeeded.
std::optional<Seen> seen(const std::expected<void, ExtractFailure>& result) {
    if (result) {
        return std::nullopt;
    }
    const ExtractFailure& failure = result.error();
    if (failure.kind == ExtractFailureKind::Zip) {
        return Seen{.kind = failure.kind, .zip = failure.zip};
    }
    return Seen{.kind = failure.kind, .path = failure.path, .os_code = failure.os.code};
}

Seen zip_failure(ZipStage stage, zip::ErrorKind error) {
    return {.kind = ExtractFailureKind::Zip, .zip = {stage, error}};
}

bool owner_may_execute(const fs::path& path) {
    return (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

class Extract : public ::testing::Test {
protected:
    Extract() {
        fs::create_directories(install);
        fs::create_directories(work);
    }

    std::vector<std::uint8_t> zip(const std::vector<ZipEntry>& entries) {
        return test::make_zip(work, entries);
    }

    std::expected<void, ExtractFailure> extract(const std::vector<std::uint8_t>& package) {
        return extract_package(log.sender(), package, install, clock);
    }

    // The package at path extracted both by extract_package and by unzip -q: the same names, contents and
    // execute bits. unzip ends with status 1 after a warning, as when it reads backslashes as separators.
    void expect_same_tree_as_unzip(const fs::path& package) {
        const fs::path reference = work / "unzipped";
        const int status = std::system(("unzip -q " + test::shell_quote(package.string()) + " -d " +
                                        test::shell_quote(reference.string()))
                                           .c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "unzip: " << status;
        const auto extracted = extract(test::read_bytes(package));
        ASSERT_TRUE(extracted.has_value()) << failure_text(extracted.error());
        const auto names = listing(reference);
        EXPECT_EQ(listing(install), names);
        for (const auto& name : names) {
            if (!name.ends_with('/')) {
                EXPECT_EQ(read_file(install / name), read_file(reference / name)) << name;
                EXPECT_EQ(owner_may_execute(install / name), owner_may_execute(reference / name)) << name;
            }
        }
    }

    Seen cannot_create(const std::string& name, int code) const {
        return {.kind = ExtractFailureKind::CannotCreate, .path = install / name, .os_code = code};
    }

    test::TempDir tmp;
    fs::path install = tmp / "install";
    fs::path work = tmp / "work";
    test::StatusLog log;
    test::FakeClock clock;
};

// A count is due after entry 1, after each multiple of eight and after the last entry. When these
// coincide it is posted once: 16 entries give 1, 8, 16 rather than a second 16, and a single entry
// gives one count. An empty package still succeeds, with just the opening and closing statuses.
TEST_F(Extract, PostsTheCountAfterTheFirstEveryEighthAndTheLastEntry) {
    struct Case {
        std::size_t entries;
        std::vector<std::size_t> counts;
    };
    for (const Case& c :
         {Case{0, {}}, Case{1, {1}}, Case{7, {1, 7}}, Case{16, {1, 8, 16}}, Case{20, {1, 8, 16, 20}}}) {
        std::vector<ZipEntry> entries;
        for (std::size_t i = 0; i < c.entries; ++i) {
            entries.push_back({"f" + std::to_string(i) + ".txt", "entry " + std::to_string(i)});
        }
        ASSERT_TRUE(extract(zip(entries)).has_value()) << c.entries;
        std::vector<UpdateStatus> expected{extracting()};
        for (const std::size_t done : c.counts) {
            expected.emplace_back(entry_count(done, c.entries));
        }
        expected.emplace_back(extracted());
        EXPECT_EQ(log.drain(), expected) << c.entries;
        EXPECT_EQ(listing(install).size(), c.entries);
        // Starts the next case from an empty folder. Otherwise the files of the previous case
        // would be included in the listing's size.
        fs::remove_all(install);
        fs::create_directory(install);
    }
}

// Pins the text form of the percentages, which comparing Progress values does not show. For
// example 1/20 is 88 + 0.3 = 88.3 and 16/20 is 88 + 4.8 = 92.8. The last count and the closing
// status share 94.0, so progress does not go backwards.
TEST_F(Extract, TwentyEntriesShowTheirPercentsToOneDecimal) {
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 20; ++i) {
        entries.push_back({"f" + std::to_string(i), ""});
    }
    ASSERT_TRUE(extract(zip(entries)).has_value());
    EXPECT_EQ(log.drain_progress(),
              (std::vector<std::string>{"Đang giải nén...@88.0", "Đang giải nén... 1/20@88.3",
                                        "Đang giải nén... 8/20@90.4", "Đang giải nén... 16/20@92.8",
                                        "Đang giải nén... 20/20@94.0", "Giải nén xong@94.0"}));
}

TEST_F(Extract, CreatesParentDirectoriesDirectoryEntriesAndExecutableFiles) {
    const std::string big = noise(100'000, 7);
    ASSERT_TRUE(extract(zip({{"bin/x/lib.dll", "library"},
                             {"data/", ""},
                             {"tools/run.sh", "#!/bin/sh\n", false, 0100755},
                             {"readme.txt", "read me", false, 0100644},
                             {"big.bin", big, true},
                             {"tiếng việt/tệp.txt", "xin chào"}}))
                    .has_value());
    EXPECT_EQ(listing(install),
              (std::set<std::string>{"big.bin", "bin/", "bin/x/", "bin/x/lib.dll", "data/", "readme.txt",
                                     "tools/", "tools/run.sh", "tiếng việt/", "tiếng việt/tệp.txt"}));
    EXPECT_EQ(read_file(install / "bin/x/lib.dll"), "library");
    EXPECT_EQ(read_file(install / "big.bin"), big);
    EXPECT_EQ(read_file(install / "tiếng việt/tệp.txt"), "xin chào");
    EXPECT_TRUE(owner_may_execute(install / "tools/run.sh"));
    EXPECT_FALSE(owner_may_execute(install / "readme.txt"));
    EXPECT_FALSE(owner_may_execute(install / "bin/x/lib.dll"));
}

// The new content is much shorter than the 10,000 bytes it replaces, so a write that failed to
// truncate would leave a tail of x characters. The second file shows that extraction adds to the
// folder and does not clear it first.
TEST_F(Extract, ReplacesAnExistingLongerFileAndLeavesOtherFilesAlone) {
    write_file(install / "app/config.ini", std::string(10'000, 'x'));
    write_file(install / "app/user.dat", "kept");
    ASSERT_TRUE(extract(zip({{"app/config.ini", "short"}})).has_value());
    EXPECT_EQ(read_file(install / "app/config.ini"), "short");
    EXPECT_EQ(read_file(install / "app/user.dat"), "kept");
}

TEST_F(Extract, WritesTheSameTreeAsUnzip) {
    const fs::path stage = work / "stage";
    write_file(stage / "Zento.exe", noise(300'000, 1));
    write_file(stage / "lib/core/a.dll", std::string(1'000'000, 'a') + noise(5'000, 2));
    write_file(stage / "lib/empty.txt", "");
    write_file(stage / "start.sh", "#!/bin/sh\necho hi\n");
    fs::permissions(stage / "start.sh", fs::perms::owner_exec, fs::perm_options::add);
    fs::create_directories(stage / "logs");
    const fs::path package = work / "tree.zip";
    ASSERT_TRUE(test::run_command("cd " + test::shell_quote(stage.string()) + " && zip -q -r " +
                                  test::shell_quote(package.string()) + " ."));
    expect_same_tree_as_unzip(package);
}

// Older Windows writers separate levels with "\\" and end directory entries with it: read as "/".
TEST_F(Extract, ReadsBackslashesAsSeparatorsAsUnzipDoes) {
    zip({{"dir\\", ""},
         {"dir\\x.txt", "x"},
         {"dir\\sub\\y.txt", "y"},
         {"empty\\", ""},
         {"lib\\core\\a.dll", "a"},
         {"top.txt", "t"}});
    expect_same_tree_as_unzip(work / "package.zip"); // where zip() leaves it
    EXPECT_EQ(listing(install),
              (std::set<std::string>{"dir/", "dir/x.txt", "dir/sub/", "dir/sub/y.txt", "empty/", "lib/",
                                     "lib/core/", "lib/core/a.dll", "top.txt"}));
}

// Six of the eight names would lead out of the folder: by climbing, by an absolute path, or by a
// Windows drive, share or backslash. They are passed over without an error and still counted, so
// the first status says 1/8 although that entry was skipped. The name a/../b.txt climbs but stays
// inside, so it is written as b.txt, and no directory a is left behind.
TEST_F(Extract, SkipsNamesThatLeadOutsideAndStillCountsThem) {
    const std::vector<ZipEntry> entries = {{"../escape.txt", "x"},  {(tmp / "absolute.txt").string(), "x"},
                                           {"a/../../up.txt", "x"}, {"..\\back.txt", "x"},
                                           {"C:/drive.txt", "x"},   {"\\\\server\\share\\unc.txt", "x"},
                                           {"a/../b.txt", "b"},     {"ok.txt", "ok"}};
    ASSERT_TRUE(extract(zip(entries)).has_value());
    EXPECT_EQ(log.drain(), statuses({extracting(), entry_count(1, 8), entry_count(8, 8), extracted()}));
    EXPECT_EQ(listing(install), (std::set<std::string>{"b.txt", "ok.txt"}));
    EXPECT_EQ(read_file(install / "b.txt"), "b");
    // Looks for strays anywhere in the temporary directory. Its listing must be the contents of
    // install and work plus 2, for those two directories themselves, so an escaped file beside
    // them would raise the number.
    EXPECT_EQ(listing(tmp.path()).size(), listing(install).size() + listing(work).size() + 2);
}

// Names that Windows takes for devices or trims are ordinary names on Linux.
TEST_F(Extract, WritesNamesThatOnlyWindowsReservesAsTheyAre) {
    const std::vector<ZipEntry> entries = {{"nul.txt", "1"},     {"con/readme.txt", "2"}, {"COM1.dll", "3"},
                                           {"README.txt.", "4"}, {"data /x", "5"},        {"a.txt:s", "6"}};
    ASSERT_TRUE(extract(zip(entries)).has_value());
    EXPECT_EQ(listing(install), (std::set<std::string>{"nul.txt", "con/", "con/readme.txt", "COM1.dll",
                                                       "README.txt.", "data /", "data /x", "a.txt:s"}));
    EXPECT_EQ(read_file(install / "README.txt."), "4");
}

TEST_F(Extract, APackageThatIsNotAZipTouchesNothing) {
    const std::string junk = "this is not a zip archive";
    auto result = extract(std::vector<std::uint8_t>(junk.begin(), junk.end()));
    EXPECT_EQ(seen(result), zip_failure(ZipStage::Archive, zip::ErrorKind::NoEndRecord));
    EXPECT_EQ(log.drain(), statuses({extracting()}));
    EXPECT_TRUE(listing(install).empty());
}

TEST_F(Extract, AnEncryptedEntryEndsTheStepAfterTheEntriesBeforeIt) {
    write_file(work / "plain.txt", "plain");
    write_file(work / "secret.txt", "secret");
    const std::string package = test::shell_quote((work / "mixed.zip").string());
    ASSERT_TRUE(test::run_command("cd " + test::shell_quote(work.string()) + " && zip -q " + package +
                                  " plain.txt && zip -q -P password " + package + " secret.txt"));
    auto result = extract(test::read_bytes(work / "mixed.zip"));
    EXPECT_EQ(seen(result), zip_failure(ZipStage::EntryOpened, zip::ErrorKind::Encrypted));
    EXPECT_EQ(log.drain(), statuses({extracting(), entry_count(1, 2)}));
    EXPECT_EQ(listing(install), std::set<std::string>{"plain.txt"});
}

TEST_F(Extract, AWrongChecksumFailsAfterTheWholeDataWasWritten) {
    const std::string data = noise(20'000, 3);
    auto result = extract(
        zip({{"first.txt", "first"}, {"bad.bin", data, true, std::nullopt, test::crc32_of(data) ^ 1}}));
    EXPECT_EQ(seen(result), zip_failure(ZipStage::EntryRead, zip::ErrorKind::BadChecksum));
    EXPECT_EQ(log.drain(), statuses({extracting(), entry_count(1, 2)}));
    EXPECT_EQ(read_file(install / "first.txt"), "first");
    EXPECT_EQ(read_file(install / "bad.bin"), data);
}

TEST_F(Extract, AParentThatIsAFileFailsWithTheFolderOnTheWay) {
    write_file(install / "bin", "a file");
    for (const auto& [name, folder] : {std::pair{"bin/x/lib.dll", "bin/x"}, std::pair{"bin/", "bin"}}) {
        EXPECT_EQ(
            seen(extract(zip({{name, "library"}}))),
            (Seen{.kind = ExtractFailureKind::CannotOpen, .path = install / folder, .os_code = ENOTDIR}))
            << name;
    }
}

TEST_F(Extract, AnInstallFolderThatIsMissingFailsBeforeAnyEntry) {
    fs::remove(install);
    EXPECT_EQ(seen(extract(zip({{"a.txt", "a"}}))),
              (Seen{.kind = ExtractFailureKind::CannotOpen, .path = install, .os_code = ENOENT}));
    EXPECT_FALSE(fs::exists(install));
}

TEST_F(Extract, ADirectoryInPlaceOfTheFileFailsAtOnce) {
    fs::create_directories(install / "plugins/old.dll");
    EXPECT_EQ(seen(extract(zip({{"plugins/old.dll", "new"}}))), cannot_create("plugins/old.dll", EISDIR));
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(Extract, AnEntryNameIsShownWithoutItsControlCharacters) {
    fs::create_directories(install / "a\x1b[2J\tb.dll");
    const auto result = extract(zip({{"a\x1b[2J\tb.dll", "new"}}));
    EXPECT_EQ(seen(result), cannot_create("a\x1b[2J\tb.dll", EISDIR));
    ASSERT_FALSE(result);
    EXPECT_EQ(failure_text(result.error()), "Không ghi được " + (install / "a\uFFFD[2J\uFFFDb.dll").string() +
                                                ": Is a directory (os error 21)");
}

// An install folder with links that lead into a folder beside it, which must stay exactly as it was:
//   install/plugins -> outside/plugins, install/up -> ../outside, install/data -> outside/dir (directories)
//   install/config.ini -> outside/victim.txt, install/dangling.dll -> outside/created.dll (files)
class ExtractOverLinks : public Extract {
protected:
    ExtractOverLinks() {
        write_file(outside / "victim.txt", "victim");
        write_file(outside / "plugins/kept.dll", "kept");
        fs::create_directories(outside / "dir");
        fs::create_directory_symlink(outside / "plugins", install / "plugins");
        // A relative link target is resolved from the directory that holds the link, so from
        // install this leads to the outside folder next to it.
        fs::create_directory_symlink("../outside", install / "up");
        fs::create_directory_symlink(outside / "dir", install / "data");
        fs::create_symlink(outside / "victim.txt", install / "config.ini");
        // The target does not exist yet. Writing through the link would create it, which the
        // snapshot comparison would show as a new file.
        fs::create_symlink(outside / "created.dll", install / "dangling.dll");
        // Taken last, when the outside folder is complete, as the later comparisons expect it to
        // be exactly equal.
        outside_before = test::tree_snapshot(outside);
    }

    std::string link_to(const std::string& name) const { return "link:" + (outside / name).string(); }

    fs::path outside = tmp / "outside";
    std::map<std::string, std::string> outside_before;
};

TEST_F(ExtractOverLinks, NothingOutsideTheFolderIsCreatedWrittenOrDeleted) {
    const std::vector<ZipEntry> entries = {{"plugins/evil.dll", "evil"},
                                           {"plugins/sub/deeper.dll", "evil"},
                                           {"plugins/", ""},
                                           {"up/victim.txt", "evil"},
                                           {"up/new/", ""},
                                           {"config.ini", "new config"},
                                           {"dangling.dll", "new dll"},
                                           {"data/inner.txt", "evil"},
                                           {"data", "a file where a link to a directory was"},
                                           {"ok.txt", "ok"}};
    const auto result = extract(zip(entries));
    ASSERT_TRUE(result.has_value()) << failure_text(result.error());
    EXPECT_EQ(log.drain(), statuses({extracting(), entry_count(1, 10), entry_count(8, 10),
                                     entry_count(10, 10), extracted()}));
    EXPECT_EQ(test::tree_snapshot(outside), outside_before);
    // The links at file paths became the package's regular files; the links on the way are left alone.
    EXPECT_EQ(test::tree_snapshot(install),
              (std::map<std::string, std::string>{{"plugins", link_to("plugins")},
                                                  {"up", "link:../outside"},
                                                  {"data", "file:a file where a link to a directory was"},
                                                  {"config.ini", "file:new config"},
                                                  {"dangling.dll", "file:new dll"},
                                                  {"ok.txt", "file:ok"}}));
}

// Links are refused below the install folder, not on the way to it. A user may name the folder
// through a link, and the files must then appear in the real folder.
TEST_F(ExtractOverLinks, AnInstallFolderReachedThroughALinkIsWrittenWhereItLies) {
    fs::create_directory_symlink(install, tmp / "shortcut");
    ASSERT_TRUE(
        extract_package(log.sender(), zip({{"lib/a.dll", "a"}, {"b.txt", "b"}}), tmp / "shortcut", clock)
            .has_value());
    EXPECT_EQ(read_file(install / "lib/a.dll"), "a");
    EXPECT_EQ(read_file(install / "b.txt"), "b");
    EXPECT_EQ(test::tree_snapshot(outside), outside_before);
}

// Opening a FIFO for writing waits for a reader unless it is told not to; a socket cannot be opened at all.
TEST_F(Extract, ASpecialFileAtTheOutputPathFailsAtOnceAndStaysAsItWas) {
    test::make_fifo(install / "pipe");
    auto reader = test::SpecialFile::fifo_reader(install / "pipe");
    test::make_fifo(install / "lonely pipe");
    const auto socket = test::SpecialFile::socket_at(install / "socket");
    for (const char* name : {"lonely pipe", "pipe", "socket"}) {
        EXPECT_EQ(seen(extract(zip({{name, "data"}}))), cannot_create(name, ENXIO)) << name;
        EXPECT_TRUE(clock.sleeps.empty()) << name;
        EXPECT_EQ(fs::symlink_status(install / name).type(),
                  std::string_view(name) == "socket" ? fs::file_type::socket : fs::file_type::fifo)
            << name;
    }
    EXPECT_EQ(reader.read_available(), "");
}

// Makes a file unwritable for this process: read-only mode, or, where that does not bind (root), the
// immutable attribute. Undone on destruction so that the temporary directory can go.
class UnwritableFile {
public:
    // The contents are written before the mode is restricted, since afterwards this process may no
    // longer be able to write them.
    explicit UnwritableFile(fs::path path) : path_(std::move(path)) {
        write_file(path_, "old contents");
        fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // Tries the mode instead of checking for root. Append mode matters here: if the open does
        // succeed, the old contents are not truncated.
        if (!std::ofstream(path_, std::ios::app)) {
            code_ = EACCES;
        } else if (test::run_command("chattr +i " + test::shell_quote(path_.string()) + " 2>/dev/null")) {
            immutable_ = true;
            code_ = EPERM;
        }
    }
    // The immutable attribute also blocks deletion, so it must go before the fixture removes the
    // directory. A test's local object is destroyed before its fixture, which gives that order.
    ~UnwritableFile() {
        if (immutable_) {
            test::run_command("chattr -i " + test::shell_quote(path_.string()));
        }
    }
    // A copy would clear the attribute when it is destroyed, while the original still counts on
    // it.
    UnwritableFile(const UnwritableFile&) = delete;
    UnwritableFile& operator=(const UnwritableFile&) = delete;

    // The error that opening it for writing gives; 0 when it could not be made unwritable.
    int code() const { return code_; }

private:
    fs::path path_;
    bool immutable_ = false;
    int code_ = 0;
};

TEST_F(Extract, AFileThatMayNotBeWrittenFailsAtOnce) {
    UnwritableFile file(install / "Zento.exe");
    if (file.code() == 0) {
        GTEST_SKIP() << "neither the file mode nor the immutable attribute keeps this process from writing";
    }
    EXPECT_EQ(seen(extract(zip({{"Zento.exe", "new"}}))), cannot_create("Zento.exe", file.code()));
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(read_file(install / "Zento.exe"), "old contents");
}

// A running executable cannot be opened for writing: the locked case on Linux.
class ExtractOverRunningProgram : public Extract {
protected:
    ExtractOverRunningProgram() { fs::copy_file(test::stand_in_app(), install / "app.bin"); }
    std::vector<std::uint8_t> package() { return zip({{"app.bin", "new program", false, 0100755}}); }
};

TEST_F(ExtractOverRunningProgram, FailsWhenTheFileStaysLockedForSixtySeconds) {
    test::ChildProcess running(install / "app.bin", {"--hold", "60000"});
    EXPECT_EQ(seen(extract(package())), cannot_create("app.bin", ETXTBSY));
    EXPECT_EQ(clock.sleeps, std::vector<std::chrono::milliseconds>(150, std::chrono::milliseconds(400)));
    EXPECT_EQ(clock.elapsed, std::chrono::seconds(60));
    EXPECT_EQ(test::read_bytes(install / "app.bin"), test::read_bytes(test::stand_in_app()));
}

TEST_F(ExtractOverRunningProgram, GoesOnOnceTheFileIsReleased) {
    // Held in an optional so that the callback can end the program in the middle of the
    // extraction, which is running on this same thread.
    std::optional<test::ChildProcess> running(std::in_place, install / "app.bin",
                                              std::vector<std::string>{"--hold", "60000"});
    clock.on_sleep = [&](std::size_t sleeps) {
        if (sleeps == 3) {
            running.reset(); // killed and reaped
        }
    };
    ASSERT_TRUE(extract(package()).has_value());
    // The program goes away during the third wait, so the next attempt succeeds and no fourth wait
    // is recorded.
    EXPECT_EQ(clock.sleeps.size(), 3u);
    EXPECT_EQ(read_file(install / "app.bin"), "new program");
    EXPECT_EQ(log.drain().back(), UpdateStatus{extracted()});
}

// Leaves out the clock argument, so the default one really waits. At least one wait of 400 ms must
// have passed, because the program holds its file for about a second.
TEST_F(ExtractOverRunningProgram, WaitsInRealTimeForAProgramThatEnds) {
    // Built before the program starts, so that making the package does not use up part of the time
    // the file is held.
    const auto bytes = package();
    test::ChildProcess running(install / "app.bin", {"--hold", "1000"});
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(extract_package(log.sender(), bytes, install).has_value());
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
    EXPECT_EQ(read_file(install / "app.bin"), "new program");
}

} // namespace
} // namespace zento
