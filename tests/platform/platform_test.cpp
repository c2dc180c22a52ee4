// The platform seam against the real system: files in a temporary folder, real child processes.
#include "common/temp_dir.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/processes.h"
#include "platform/program.h"
#include "platform/threads.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <utility>
#include <vector>

namespace zento::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#ifdef _WIN32
// The same four outcomes under each system's own numbers, so the tests below compare codes without
// branching on the platform.
constexpr std::int64_t FILE_NOT_FOUND = 2; // ERROR_FILE_NOT_FOUND
constexpr std::int64_t LOCKED_CODE = 32;   // ERROR_SHARING_VIOLATION
constexpr std::int64_t ACCESS_DENIED = 5;  // ERROR_ACCESS_DENIED
// Opening a directory as a file for writing is reported as access denied on Windows, while POSIX
// has a code of its own for it, EISDIR.
constexpr std::int64_t DIRECTORY_IN_THE_WAY = ACCESS_DENIED;
#else
constexpr std::int64_t FILE_NOT_FOUND = ENOENT;
// What POSIX systems such as Linux answer when a program that is running is opened for writing;
// the Windows counterpart is the sharing violation.
constexpr std::int64_t LOCKED_CODE = ETXTBSY;
constexpr std::int64_t ACCESS_DENIED = EACCES;
constexpr std::int64_t DIRECTORY_IN_THE_WAY = EISDIR;
#endif

// The tail describe() puts after the message: suffix(2) gives " (os error 2)".
std::string suffix(std::int64_t code) {
    return " (os error " + std::to_string(code) + ")";
}

// The sizes are compared first because the subtraction is unsigned: with an end longer than the
// text it would wrap round to a huge position and substr would throw.
bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Polls until done() holds or the limit passes; Wine may take seconds to start a process.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
    // The steady clock keeps the limit right when the system time is changed during a wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // done() is asked before the deadline is looked at, so it runs at least once, and a condition
    // that comes true during the last sleep still counts.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The child program is looked for in the folder of the running test executable, so the two must be
// placed together. value() throws if the system cannot name the executable.
fs::path child_exe() {
    return current_exe_path().value().parent_path() / CHILD_FILE_NAME;
}

// A copy of the child under a name of our choosing (with the platform's executable extension).
fs::path copy_child(const fs::path& dir, std::string_view stem) {
    fs::create_directories(dir);
    // The name is joined as UTF-8 and then converted, so stems outside ASCII come out right on
    // Windows too. The stem also picks what the child does: one with "sleep" in it waits, another
    // one reports its working directory and exits.
    const fs::path copy = dir / path_from_utf8(std::string(stem) + path_to_utf8(child_exe().extension()));
    // Without an overwrite option copy_file throws when the name is taken, so each copy in a
    // folder needs its own stem.
    fs::copy_file(child_exe(), copy);
    return copy;
}

// A process's image and its ending, each through a handle of its own: the tests find their children by pid.
std::expected<std::string, OsError> image_of(std::uint32_t pid) {
    const auto process = Process::open(pid);
    if (!process) {
        return std::unexpected(process.error());
    }
    return process->image_path();
}

std::expected<void, OsError> end_process(std::uint32_t pid) {
    const auto process = Process::open(pid);
    if (!process) {
        return std::unexpected(process.error());
    }
    // The argument is the exit code where the system lets one be given; no test looks at it.
    return process->terminate(1);
}

// The running process whose image is exe; parallel tests use other folders, so the path tells them apart.
std::optional<ProcessEntry> find_process(const fs::path& exe) {
    // A failed listing looks the same as no match. That suits the callers that poll, since they
    // simply ask again.
    const auto processes = list_processes();
    if (!processes) {
        return std::nullopt;
    }
    for (const ProcessEntry& entry : *processes) {
        // Comparing the file name first is cheap and spares opening a handle to each process on
        // the machine.
        if (entry.exe_file != path_to_utf8(exe.filename())) {
            continue;
        }
        std::error_code ec;
        // A process may end between the listing and this query, or refuse to be opened; it is then
        // passed over. equivalent() compares the files themselves, so another spelling of the same
        // path still matches, and with ec it returns false instead of throwing.
        if (const auto image = image_of(entry.pid);
            image && fs::equivalent(path_from_utf8(*image), exe, ec)) {
            return entry;
        }
    }
    return std::nullopt;
}

// The directory that holds path, reached from its own parent (links on the way followed: it is the base).
Directory parent_of(const fs::path& path) {
    auto directory = Directory::open_below(path.parent_path(), {}, false);
    // The outer level is the system's error, the inner one is empty when a level is a link. ASSERT
    // cannot be used in a function that returns a value, so a failure is recorded here and value()
    // then throws, which ends the test.
    EXPECT_TRUE(directory && *directory) << path;
    return std::move(directory.value().value());
}

std::expected<void, OsError> remove_file(const fs::path& path) {
    // Directory calls take a single name inside an opened directory, so the path is split into its
    // parent and its last part. The next helper does the same.
    return parent_of(path).remove_file(path.filename());
}

std::expected<OutputFile, CreateFileError> create_output_file_once(const fs::path& path, bool executable) {
    return parent_of(path).create_file_once(path.filename(), executable);
}

// The directory base/relative with its missing levels; nullopt when a level is a link.
std::expected<std::optional<Directory>, OsError> make_below(const fs::path& base, const fs::path& relative) {
    return Directory::open_below(base, relative, true);
}

// A sleeping child, ended by its pid when the test is over, whatever the test's outcome.
class SleepingChild {
public:
    explicit SleepingChild(fs::path exe) : exe_(std::move(exe)) {
        // The child starts in its own folder. A failed start is only recorded here, because a
        // constructor cannot use ASSERT; the tests notice it when wait_until_listed() comes back
        // empty.
        const auto started = start_process(exe_, exe_.parent_path());
        EXPECT_TRUE(started) << (started ? "" : describe(started.error()));
    }
    // A copy would end the same child a second time from its own destructor.
    SleepingChild(const SleepingChild&) = delete;
    SleepingChild& operator=(const SleepingChild&) = delete;
    ~SleepingChild() {
        // The child is looked up again by its path, since no pid is kept. A test that renames or
        // replaces the executable cannot rely on this lookup and uses RunningCopy instead.
        if (const auto entry = find_process(exe_)) {
            // The result is dropped on purpose: the child may have ended by itself or through the
            // test in the meantime.
            static_cast<void>(end_process(entry->pid));
        }
    }
    std::optional<ProcessEntry> wait_until_listed() const {
        std::optional<ProcessEntry> entry;
        // Each poll overwrites entry, so the last one decides, and the result of eventually() can
        // be ignored: after a timeout entry is empty and says the same.
        eventually([&] { return (entry = find_process(exe_)).has_value(); });
        return entry;
    }

private:
    fs::path exe_;
};

TEST(PlatformErrors, TextIsTheSystemMessageThenTheCode) {
    // The wording is the system's own (and Wine's differs from Windows); the form is ours.
    for (const std::int64_t code : {FILE_NOT_FOUND, ACCESS_DENIED, LOCKED_CODE, std::int64_t{987'654}}) {
        const OsError error = os_error(code);
        EXPECT_EQ(error.code, code);
        ASSERT_FALSE(error.message.empty()) << code;
        // Windows ends its system messages with a line break. It has to be gone from the message,
        // or describe() would put the code on a second line.
        EXPECT_NE(error.message.back(), '\n') << code;
        EXPECT_NE(error.message.back(), '\r') << code;
        EXPECT_EQ(describe(error), error.message + suffix(code));
    }
}

TEST(PlatformPaths, Utf8NamesRoundTripThroughTheFileSystem) {
    const test::TempDir dir;
    // The name mixes a space, accented letters and an emoji that needs two UTF-16 units in a
    // Windows path, so a conversion that handles single units only would show here.
    const std::string name = "tiếng Việt 😀.txt";
    EXPECT_EQ(path_to_utf8(path_from_utf8("thư mục/" + name)), "thư mục/" + name);
    test::write_file(dir.path() / path_from_utf8(name), "x");
    std::vector<std::string> listed;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        listed.push_back(path_to_utf8(entry.path().filename()));
    }
    // The folder is listed instead of opening the file by name, so the name is checked as the file
    // system gives it back, byte for byte.
    EXPECT_EQ(listed, std::vector<std::string>{name});
}

TEST(PlatformPaths, RunningExecutableAndCurrentDirectory) {
    const auto exe = current_exe_path();
    ASSERT_TRUE(exe) << describe(exe.error());
    EXPECT_TRUE(exe->is_absolute());
    // The stem leaves out the extension, so the same check holds for platform_test and
    // platform_test.exe.
    EXPECT_EQ(exe->stem(), "platform_test");
    EXPECT_EQ(file_kind(*exe), FileKind::Other);
    const auto cwd = current_directory();
    ASSERT_TRUE(cwd) << describe(cwd.error());
    // Compared as files, not as text, because one directory can be spelled in several ways.
    EXPECT_TRUE(fs::equivalent(*cwd, fs::current_path()));
}

TEST(PlatformFiles, RemoveFileRemovesFilesReadOnlyOnesToo) {
    const test::TempDir dir;
    const fs::path plain = dir / "plain.dll";
    const fs::path read_only = dir / "read only.dll";
    test::write_file(plain, "a");
    test::write_file(read_only, "b");
    // On Windows taking the write bits away sets the read-only attribute, which makes a plain
    // delete fail. On POSIX the delete depends on the permissions of the directory, not on those
    // of the file.
    fs::permissions(read_only, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    for (const fs::path& path : {plain, read_only}) {
        const auto removed = remove_file(path);
        EXPECT_TRUE(removed) << path << ": " << (removed ? "" : describe(removed.error()));
        EXPECT_EQ(file_kind(path), FileKind::Missing) << path;
    }
}

TEST(PlatformFiles, RemoveFileRefusesDirectoriesAndReportsMissingFiles) {
    const test::TempDir dir;
    fs::create_directory(dir / "sub");
    // The directory is empty, so a call that also removes empty directories would succeed here; it
    // has to fail and leave it in place.
    EXPECT_FALSE(remove_file(dir / "sub"));
    EXPECT_EQ(file_kind(dir / "sub"), FileKind::Directory);

    const auto missing = remove_file(dir / "missing.dll");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, FILE_NOT_FOUND);
    EXPECT_TRUE(ends_with(describe(missing.error()), suffix(FILE_NOT_FOUND)));
}

TEST(PlatformFiles, DirectoryBelowMakesMissingLevelsAndAcceptsExistingOnes) {
    const test::TempDir dir;
    const fs::path deep = path_from_utf8("a/b c/đ");
    const auto made = make_below(dir.path(), deep);
    // Two things can go wrong: the call fails with a system error, or it succeeds with an empty
    // optional because a level is a link. Both are tested, and the message tells them apart.
    ASSERT_TRUE(made && *made) << (made ? "a link on the way" : describe(made.error()));
    EXPECT_EQ((*made)->path(), dir.path() / deep);
    EXPECT_EQ(file_kind(dir.path() / deep), FileKind::Directory);
    // With the levels already there the same call opens them, so repeating it is harmless. The
    // next line stops at the first level only.
    EXPECT_TRUE(make_below(dir.path(), deep).value());
    EXPECT_TRUE(make_below(dir.path(), "a").value());
    // An empty relative path leaves no level to make, so the base itself is opened, even when it
    // is the root, which has no parent to be reached from.
    const fs::path root = dir.path().root_path();
    const auto at_root = make_below(root, {});
    EXPECT_TRUE(at_root && *at_root) << root << ": " << (at_root ? "" : describe(at_root.error()));

    test::write_file(dir / "file", "x");
    // A regular file in place of a level is an error both as the last level and on the way, and it
    // is not replaced by a directory, as the content check below shows.
    EXPECT_FALSE(make_below(dir.path(), "file"));
    EXPECT_FALSE(make_below(dir.path(), fs::path("file") / "below"));
    EXPECT_EQ(test::read_file(dir / "file"), "x");
}

TEST(PlatformFiles, DirectoryBelowOpensOnlyWhatExistsUnlessAskedToCreate) {
    const test::TempDir dir;
    const auto missing = Directory::open_below(dir.path(), fs::path("a") / "b", false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, FILE_NOT_FOUND);
    EXPECT_EQ(file_kind(dir / "a"), FileKind::Missing);
    // These levels are refused even though creating is allowed. In a/../b the bad level comes
    // second, so checking level by level while creating would leave "a" behind; the check after
    // the loop shows that nothing was made.
    for (const fs::path& level : {fs::path(".."), fs::path("a") / ".." / "b", fs::path(".")}) {
        EXPECT_FALSE(make_below(dir.path(), level)) << level;
    }
    EXPECT_EQ(file_kind(dir / "a"), FileKind::Missing);
}

TEST(PlatformFiles, FileKindTellsMissingDirectoryAndOther) {
    const test::TempDir dir;
    test::write_file(dir / "f", "");
    EXPECT_EQ(file_kind(dir / "f"), FileKind::Other);
    EXPECT_EQ(file_kind(dir.path()), FileKind::Directory);
    EXPECT_EQ(file_kind(dir / "nothing"), FileKind::Missing);
    // A missing parent counts as Missing as well, so callers need not check the levels above
    // first.
    EXPECT_EQ(file_kind(dir / "nothing" / "below"), FileKind::Missing);
}

TEST(PlatformFiles, ReadFileStartFillsTheBufferAtMost) {
    const test::TempDir dir;
    test::write_file(dir / "short.txt", "abc");
    test::write_file(dir / "long.txt", "abcdefghij");
    // Eight bytes lie between the two files: the 3 bytes of "abc" fit, and of the 10 in the long
    // file the first 8 are read. The count returned, not the buffer size, tells how much is valid.
    std::array<std::uint8_t, 8> buffer{};
    auto read = platform::read_file_start(dir / "short.txt", buffer);
    ASSERT_TRUE(read) << platform::describe(read.error());
    EXPECT_EQ(*read, 3U);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 3), "abc");
    read = platform::read_file_start(dir / "long.txt", buffer);
    ASSERT_TRUE(read) << platform::describe(read.error());
    EXPECT_EQ(*read, 8U);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "abcdefgh");
    EXPECT_FALSE(platform::read_file_start(dir / "missing.txt", buffer));
    EXPECT_FALSE(platform::read_file_start(dir.path(), buffer)); // a directory reads no bytes
}

TEST(PlatformFiles, OutputFileReplacesContentWholly) {
    const test::TempDir dir;
    const fs::path path = dir / "data.bin";
    // The old content is longer than the new. A file opened without being cut to zero would keep
    // 30,000 of the old bytes at its end.
    test::write_file(path, std::string(100'000, 'o'));
    std::vector<std::uint8_t> data(70'000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Seven is odd, so the low byte runs through all 256 values before it repeats (i = 37
        // gives 259, stored as 3). Line ends and zero bytes are among them, so a write in text
        // mode would change the data.
        data[i] = static_cast<std::uint8_t>(i * 7);
    }
    {
        // The inner block closes the file before it is read back, so bytes still held by the
        // OutputFile cannot be missed.
        auto file = create_output_file_once(path, false);
        ASSERT_TRUE(file) << describe(file.error().error);
        ASSERT_TRUE(file->write(data));
        // An empty write succeeds and adds nothing; the comparison below would show an extra byte.
        ASSERT_TRUE(file->write({}));
    }
    const std::string written = test::read_file(path);
    EXPECT_EQ(written, std::string(data.begin(), data.end()));
}

// Only the locked case is worth a retry. (A read-only file would show the same on Windows, but Wine run as
// root lets CREATE_ALWAYS truncate one, so a directory stands in the way here.)
TEST(PlatformFiles, DirectoryInTheWayIsAnErrorNotALock) {
    const test::TempDir dir;
    fs::create_directory(dir / "data");
    const auto file = create_output_file_once(dir / "data", false);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().error.code, DIRECTORY_IN_THE_WAY);
    EXPECT_FALSE(file.error().locked);
}

// The bits follow who may read the file; the content stays. Windows has none to give: the file is only found.
TEST(PlatformFiles, ExecuteBitsAddedForEachReaderContentKept) {
    const test::TempDir dir;
    test::write_file(dir / "tool", "#!/bin/sh\n");
    test::write_file(dir / "other", "x");
    // Mode 0640: owner and group may read, others may not. Adding an execute bit per reader gives
    // 0750, with nothing for others.
    fs::permissions(dir / "tool", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto here = Directory::open(dir.path());
    ASSERT_TRUE(here) << describe(here.error());
    const auto added = here->add_execute_bits("tool");
    ASSERT_TRUE(added) << describe(added.error());
    EXPECT_EQ(test::read_file(dir / "tool"), "#!/bin/sh\n");
#ifndef _WIN32
    EXPECT_EQ(fs::status(dir / "tool").permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                          fs::perms::owner_exec | fs::perms::group_read |
                                                          fs::perms::group_exec);
    fs::create_symlink(dir / "other", dir / "link");
    const auto through_link = here->add_execute_bits("link");
    ASSERT_FALSE(through_link);
    // ELOOP is what POSIX gives when a link is opened with following turned off. The next check
    // shows that the file behind the link kept its mode.
    EXPECT_EQ(through_link.error().code, ELOOP);
    EXPECT_EQ(fs::status(dir / "other").permissions() & fs::perms::owner_exec, fs::perms::none);
    // "." would name the directory itself, not an entry in it, so it is refused like other names
    // that are not plain.
    EXPECT_FALSE(here->add_execute_bits("."));
#endif
    const auto missing = here->add_execute_bits("missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, FILE_NOT_FOUND);
}

// A file made to be renamed over another keeps what writing over the other in place would have kept.
TEST(PlatformFiles, AReplacementTakesThePermissionsOfTheFileItReplaces) {
    const test::TempDir dir;
    const auto here = Directory::open(dir.path());
    ASSERT_TRUE(here) << describe(here.error());
    // The file is closed when the lambda returns, so the caller can read its content and mode
    // straight away.
    const auto made = [&](const char* name, const char* replaced, bool executable) {
        auto file = here->create_replacement(name, replaced, executable);
        EXPECT_TRUE(file) << name << ": " << (file ? "" : describe(file.error().error));
        if (file) {
            EXPECT_TRUE(file->write(std::vector<std::uint8_t>{'n', 'e', 'w'}));
        }
    };
    test::write_file(dir / "private", "old");
    made("private.new", "private", false);
    EXPECT_EQ(test::read_file(dir / "private.new"), "new");
    // Nothing to take permissions from, whether the replaced file is missing or no name is given,
    // is not an error; the new file is still made.
    made("missing.new", "missing", false);
    made("plain.new", "", false);
#ifndef _WIN32
    fs::permissions(dir / "private", fs::perms::owner_read | fs::perms::owner_write);
    // private.new exists already from the call above, made while private had other permissions.
    // Making it again has to bring it to 0600, not keep the earlier mode.
    made("private.new", "private", false);
    // The execute bit again follows the read bits: 0600 becomes 0700.
    made("private.exe.new", "private", true);
    EXPECT_EQ(fs::status(dir / "private.new").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(dir / "private.exe.new").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
    // private now has mode 04640. Only the ordinary permission bits go over, so the replacement
    // gets 0640 without set-uid, and new content does not inherit the right to run as the owner.
    fs::permissions(dir / "private", fs::perms::set_uid | fs::perms::group_read, fs::perm_options::add);
    made("setuid.new", "private", false);
    EXPECT_EQ(fs::status(dir / "setuid.new").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // What is not a regular file reached without a link gives nothing: the new file's mode is the default.
    fs::create_symlink(dir / "private", dir / "link");
    made("through link.new", "link", false);
    made("default.new", "missing", false);
    // The default mode depends on the umask of whoever runs the tests, so it is compared with that
    // of a file made just before, not with a fixed number.
    EXPECT_EQ(fs::status(dir / "through link.new").permissions(),
              fs::status(dir / "default.new").permissions());
    EXPECT_NE(fs::status(dir / "default.new").permissions(), fs::status(dir / "private.new").permissions());
#endif
}

TEST(PlatformProcesses, ListedQueriedAndTerminated) {
    const test::TempDir dir;
    const fs::path exe = copy_child(dir / "thư mục", "sleep tiến trình");
    const SleepingChild child(exe);
    const auto entry = child.wait_until_listed();
    ASSERT_TRUE(entry) << "the child never showed up in the process list";
    EXPECT_EQ(entry->exe_file, path_to_utf8(exe.filename()));
    EXPECT_NE(entry->pid, current_process_id());

    // The handle reaches the process it was opened for: queried, ended and waited for through it.
    const auto process = Process::open(entry->pid);
    ASSERT_TRUE(process) << describe(process.error());
    EXPECT_TRUE(process->may_end());
    const auto image = process->image_path();
    ASSERT_TRUE(image) << describe(image.error());
    EXPECT_TRUE(fs::equivalent(path_from_utf8(*image), exe));
    // A wait of zero only asks: false means the process is still running.
    EXPECT_FALSE(process->wait_for_exit(0ms));
    ASSERT_TRUE(process->terminate(1));
    // Ending a process and its being gone are separate steps, so the exit is waited for before the
    // listing is checked for its absence.
    EXPECT_TRUE(process->wait_for_exit(30s));
    EXPECT_FALSE(find_process(exe).has_value());
}

TEST(PlatformProcesses, OwnProcessIsListedUnderItsFileName) {
    const auto processes = list_processes();
    ASSERT_TRUE(processes) << describe(processes.error());
    const auto own = std::find_if(processes->begin(), processes->end(), [](const ProcessEntry& entry) {
        return entry.pid == current_process_id();
    });
    // ASSERT, because the lines below read through the iterator, which must not be the end.
    ASSERT_NE(own, processes->end());
    EXPECT_EQ(own->exe_file, path_to_utf8(current_exe_path().value().filename()));
    const auto image = image_of(current_process_id());
    ASSERT_TRUE(image) << describe(image.error());
    EXPECT_TRUE(fs::equivalent(path_from_utf8(*image), current_exe_path().value()));
}

TEST(PlatformProcesses, RunningExecutableIsLockedUntilItEnds) {
    const test::TempDir dir;
    const fs::path exe = copy_child(dir.path(), "sleep locked");
    const SleepingChild child(exe);
    // The lock exists only while the program runs, so an attempt made before the child is listed
    // could succeed.
    const auto entry = child.wait_until_listed();
    ASSERT_TRUE(entry);

    const auto refused = create_output_file_once(exe, true);
    ASSERT_FALSE(refused) << "a running executable was opened for writing";
    EXPECT_TRUE(refused.error().locked);
    EXPECT_EQ(refused.error().error.code, LOCKED_CODE);
    EXPECT_TRUE(ends_with(describe(refused.error().error), suffix(LOCKED_CODE)));

    ASSERT_TRUE(end_process(entry->pid));
    // The system may hold the file a little longer than the process, so the open is tried again
    // until it succeeds. The file opened is a temporary and closes at once.
    EXPECT_TRUE(eventually([&] { return create_output_file_once(exe, true).has_value(); }))
        << "still locked after the process ended";
}

#ifdef _WIN32
// Windows refuses to remove a running executable; the refusal leaves its read-only attribute in place.
TEST(PlatformProcesses, RunningReadOnlyExecutableStaysReadOnly) {
    const test::TempDir dir;
    const fs::path exe = copy_child(dir.path(), "sleep read only");
    // Done after the copy and before the start: the attribute has to be in place when the removal
    // is tried on the running program.
    fs::permissions(exe, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const SleepingChild child(exe);
    ASSERT_TRUE(child.wait_until_listed());

    EXPECT_FALSE(remove_file(exe));
    EXPECT_EQ(file_kind(exe), FileKind::Other);
    // Removing a read-only file on Windows takes clearing the attribute first. After the refusal
    // it has to be back, so the write bit must still be off.
    EXPECT_EQ(fs::status(exe).permissions() & fs::perms::owner_write, fs::perms::none);
}
#endif

// A copy of the child running in dir, whose executable the test renames or replaces: ended by its pid when
// the test is over.
struct RunningCopy {
    // Members are built in the order they are declared, and each needs an earlier one: child
    // starts exe, entry waits for child, here opens the folder of exe. Changing the order of the
    // declarations would break this.
    RunningCopy(const fs::path& dir, std::string_view stem)
        : exe(copy_child(dir, stem)), child(exe), entry(child.wait_until_listed()), here(parent_of(exe)) {}
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;
    ~RunningCopy() {
        // Ended by pid, because after a rename the path in exe names no file or another one, and
        // the lookup in SleepingChild would miss the process. entry is empty if the child was
        // never listed.
        if (entry) {
            static_cast<void>(end_process(entry->pid));
        }
    }

    fs::path exe;
    SleepingChild child;
    std::optional<ProcessEntry> entry;
    Directory here; // the directory that holds exe
};

// A running executable may be renamed and its name taken by a new file while it runs; a rename never replaces
// what is at its target.
TEST(PlatformProcesses, RunningExecutableIsRenamedAsideButNothingIsReplaced) {
    const test::TempDir dir;
    test::write_file(dir / "taken.old", "kept");
    const RunningCopy running(dir.path(), "sleep renamed");
    ASSERT_TRUE(running.entry);
    const fs::path& exe = running.exe;
    const Directory& here = running.here;

    EXPECT_FALSE(here.rename_no_replace(exe.filename(), "taken.old"));
    EXPECT_EQ(test::read_file(dir / "taken.old"), "kept");
    // A missing source must fail without leaving anything at the target name.
    EXPECT_FALSE(here.rename_no_replace("missing", "other"));
    EXPECT_EQ(file_kind(dir / "other"), FileKind::Missing);

    const auto renamed = here.rename_no_replace(exe.filename(), "aside.old");
    ASSERT_TRUE(renamed) << describe(renamed.error());
    EXPECT_EQ(file_kind(exe), FileKind::Missing);
    // Right after the rename the old name is free, and a file created there is a new one, so the
    // lock on the running program does not apply to it.
    EXPECT_TRUE(here.create_file_once(exe.filename(), true)) << "the running executable's name was not free";
#ifdef _WIN32
    EXPECT_FALSE(here.remove_file("aside.old")) << "a running image was removed";
#else
    EXPECT_TRUE(here.remove_file("aside.old")) << "the running program keeps its inode";
#endif
}

// A replacing rename: the target's name goes over from the old file to the new one; POSIX lets it replace a
// running executable, which runs on from its inode; Windows does not (a mapped image cannot be deleted), but
// lets the running one be renamed aside first.
TEST(PlatformProcesses, RenameReplacesAFileAndARunningExecutableOnceTheSystemAllows) {
    const test::TempDir dir;
    test::write_file(dir / "new.tmp", "new");
    const RunningCopy running(dir.path(), "sleep replaced");
    ASSERT_TRUE(running.entry);

    // Run first, while the target is still the running program: a source that does not exist must
    // fail and not cost the target.
    EXPECT_FALSE(running.here.rename_replace("missing", running.exe.filename()));
    auto replaced = running.here.rename_replace("new.tmp", running.exe.filename());
#ifdef _WIN32
    EXPECT_FALSE(replaced) << "a running image was replaced";
    ASSERT_TRUE(running.here.rename_no_replace(running.exe.filename(), "aside.old"));
    // The name is free now, so the same call that was refused above goes through.
    replaced = running.here.rename_replace("new.tmp", running.exe.filename());
#endif
    ASSERT_TRUE(replaced) << describe(replaced.error());
    EXPECT_EQ(test::read_file(running.exe), "new");
    EXPECT_EQ(file_kind(dir / "new.tmp"), FileKind::Missing);
    const auto processes = list_processes();
    ASSERT_TRUE(processes);
    // Looked up by pid, not with find_process(): the path now names the new file, which is not the
    // image of this process.
    EXPECT_TRUE(std::ranges::any_of(*processes, [&](const ProcessEntry& p) {
        return p.pid == running.entry->pid;
    })) << "the running program ended";

    // A second round, where the target is an ordinary file that does not run: here the replacement
    // works on both systems without renaming anything aside.
    test::write_file(dir / "newer.tmp", "newer");
    ASSERT_TRUE(running.here.rename_replace("newer.tmp", running.exe.filename()));
    EXPECT_EQ(test::read_file(running.exe), "newer");
}

// Both names are single levels of the directory: nothing moves into another one or out of it.
TEST(PlatformFiles, RenameTakesSingleLevelsOnly) {
    const test::TempDir dir;
    const fs::path inside = dir / "inside";
    test::write_file(inside / "a.txt", "a");
    fs::create_directory(inside / "sub");
    const Directory here = parent_of(inside / "a.txt");
    // Each pair has one bad name and one good one, so a refusal can be put down to that name.
    // "../inside/a.txt" leads back to the very same file and is refused all the same: the form of
    // the name counts, not where it ends.
    const std::vector<std::pair<fs::path, fs::path>> refused = {
        {"a.txt", "../b.txt"}, {"a.txt", fs::path("sub") / "b.txt"},           {"a.txt", ""}, {"a.txt", "."},
        {"a.txt", ".."},       {fs::path("..") / "inside" / "a.txt", "b.txt"}, {"", "b.txt"}};
    for (const auto& [from, to] : refused) {
        EXPECT_FALSE(here.rename_no_replace(from, to)) << from << " -> " << to;
        EXPECT_FALSE(here.rename_replace(from, to)) << from << " -> " << to << ", replacing";
    }
    // After fourteen refused calls the file is still under its name, and neither the parent, the
    // directory itself nor "sub" has gained one.
    EXPECT_EQ(test::read_file(inside / "a.txt"), "a");
    EXPECT_EQ(file_kind(dir / "b.txt"), FileKind::Missing);
    EXPECT_EQ(file_kind(inside / "b.txt"), FileKind::Missing);
    EXPECT_TRUE(fs::is_empty(inside / "sub"));

    // The counterpart to the refusals: a plain name with a space and an accented letter is a
    // single level and is accepted.
    ASSERT_TRUE(here.rename_no_replace("a.txt", path_from_utf8("tệp b.txt")));
    EXPECT_EQ(test::read_file(inside / path_from_utf8("tệp b.txt")), "a");
    EXPECT_EQ(file_kind(inside / "a.txt"), FileKind::Missing);
}

#ifndef _WIN32
// The rename acts in the directory that was opened, also once its path leads through a link elsewhere.
TEST(PlatformFiles, RenameStaysInTheDirectoryOpened) {
    const test::TempDir dir;
    test::write_file(dir / "sub" / "a.txt", "inside");
    test::write_file(dir / "outside" / "a.txt", "outside");
    // Opened before the folder is moved. From here on the handle stands for the directory itself,
    // whatever happens to its path.
    auto opened = Directory::open_below(dir.path(), "sub", false);
    ASSERT_TRUE(opened && *opened);
    fs::rename(dir / "sub", dir / "moved");
    // The old path dir/sub now leads to "outside", which also has an a.txt. A rename that went by
    // the path would find that one and succeed on the wrong file, so the contents differ to tell
    // them apart.
    fs::create_directory_symlink(dir / "outside", dir / "sub");

    ASSERT_TRUE((*opened)->rename_no_replace("a.txt", "b.txt"));
    EXPECT_EQ(test::read_file(dir / "moved" / "b.txt"), "inside");
    EXPECT_EQ(test::read_file(dir / "outside" / "a.txt"), "outside");
    EXPECT_EQ(file_kind(dir / "outside" / "b.txt"), FileKind::Missing);
}
#endif

TEST(PlatformPaths, SamePathNameFollowsTheSystemsCaseRule) {
    const fs::path path = path_from_utf8("/opt/Zento/Ổ đĩa/zento_updater.exe");
    EXPECT_TRUE(same_path_name(path, path));
    // WINDOWS_FILE_NAMES is the expected answer: true where case does not count, false elsewhere.
    // The letters beyond ASCII differ in case too, so folding only A to Z would fail.
    EXPECT_EQ(same_path_name(path, path_from_utf8("/opt/zento/ổ ĐĨA/ZENTO_UPDATER.EXE")), WINDOWS_FILE_NAMES);
    EXPECT_FALSE(same_path_name(path, path_from_utf8("/opt/Zento/Ổ đĩa/zento_updater.ex")));
    // Only case may be ignored, not accents: O and Ổ are different letters on both systems.
    EXPECT_FALSE(same_path_name(path, path_from_utf8("/opt/Zento/O đĩa/zento_updater.exe")));
}

// On Windows the paths are compared in the form the file calls take them.
TEST(PlatformPaths, SamePathNameOnWindowsComparesTheSystemsForm) {
    const fs::path path = path_from_utf8("C:\\Zento\\zento_updater.exe");
    for (const char* other : {"C:/Zento/zento_updater.exe", "\\\\?\\C:\\Zento\\zento_updater.exe",
                              "c:\\zento\\.\\bin\\..\\ZENTO_UPDATER.exe"}) {
        EXPECT_EQ(same_path_name(path, path_from_utf8(other)), WINDOWS_FILE_NAMES) << other;
    }
    EXPECT_FALSE(same_path_name(path, path_from_utf8("C:\\Zento\\bin\\zento_updater.exe")));
    EXPECT_FALSE(same_path_name(path, path_from_utf8("D:\\Zento\\zento_updater.exe")));
}

// A share, named with or without the extended-length prefix, in any case.
TEST(PlatformPaths, SamePathNameOnWindowsTakesTheSharesPrefixForm) {
    const fs::path path = path_from_utf8("\\\\server\\share\\Zento");
    // The extended form of a share puts UNC in place of the first of its two leading backslashes.
    // One entry also ends in a slash, which must not make a difference.
    for (const char* other : {"\\\\?\\UNC\\server\\share\\Zento", "\\\\?\\UNC\\SERVER\\Share\\zento",
                              "//server/share/Zento/", "\\\\Server\\SHARE\\ZENTO"}) {
        EXPECT_EQ(same_path_name(path, path_from_utf8(other)), WINDOWS_FILE_NAMES) << other;
    }
    EXPECT_FALSE(same_path_name(path, path_from_utf8("\\\\?\\UNC\\server\\other\\Zento")));
    // A folder on drive C whose parts happen to read like the share; dropping the prefix without
    // looking at what follows would confuse the two.
    EXPECT_FALSE(same_path_name(path, path_from_utf8("\\\\?\\C:\\server\\share\\Zento")));
}

TEST(PlatformProcesses, StartsInTheWorkingDirectoryEvenWithSpaces) {
    const test::TempDir dir;
    const fs::path app_dir = dir / "app dir with spaces";
    // No "sleep" in the name, so the child writes its working directory into launched.txt and
    // exits, and nothing is left to end.
    const fs::path exe = copy_child(app_dir, "launch probe");
    const auto started = start_process(exe, app_dir);
    ASSERT_TRUE(started) << describe(started.error());
    const fs::path report = app_dir / "launched.txt";
    std::error_code ec;
    // The file appears before its content is complete, so existence and content are polled
    // together. An empty or partial path makes equivalent() return false through ec, and the next
    // poll reads again.
    EXPECT_TRUE(eventually([&] {
        return file_kind(report) == FileKind::Other &&
               fs::equivalent(path_from_utf8(test::read_file(report)), app_dir, ec);
    })) << "the child did not report its working directory";
}

TEST(PlatformProcesses, FileThatIsNoProgramFailsWithTheSystemError) {
    const test::TempDir dir;
    const fs::path exe = dir.path() / path_from_utf8("broken" + path_to_utf8(child_exe().extension()));
    test::write_file(exe, "not a program");
    // With the execute bit set the start fails because of the content, not for lack of permission.
    fs::permissions(exe, fs::perms::owner_exec, fs::perm_options::add);
    const auto started = start_process(exe, dir.path());
    ASSERT_FALSE(started);
    // The code itself is not fixed, since the systems differ in it; only the form of the text is
    // checked.
    EXPECT_TRUE(ends_with(describe(started.error()), suffix(started.error().code)));
}

TEST(PlatformThreads, DetachedThreadRunsTheBody) {
    // A detached thread cannot be joined, so the promise carries its id out and at the same time
    // tells that the body has run.
    std::promise<std::thread::id> ran;
    auto id = ran.get_future();
    ASSERT_TRUE(
        spawn_detached_thread(2 * 1024 * 1024, [&ran] { ran.set_value(std::this_thread::get_id()); }));
    ASSERT_EQ(id.wait_for(10s), std::future_status::ready);
    // A different id shows that the body did not simply run inside the call. get() empties the
    // future, so it is called once.
    EXPECT_NE(id.get(), std::this_thread::get_id());
}

} // namespace
} // namespace zento::platform
