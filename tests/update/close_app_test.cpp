// The close step over real child processes: copies of a stand-in program under the application's names.

#include "common/child_process.h"
#include "common/status_log.h"
#include "common/temp_dir.h"
#include "update/close_app.h"

#include <algorithm>
#include <deque>
#include <gtest/gtest.h>
#include <thread>

namespace zento {
namespace {

using namespace std::chrono_literals;

// Runs the close step against real processes and the real clock, checking which copies are found,
// which are ended and what is reported. RunningCopies starts copies of the stub in temporary
// folders; a test then calls the search or the step on a folder and compares its result, the
// status log and how the children ended. Since real time varies, tests bound the number of passes
// instead of fixing it. Paths and pid order are expected as /proc gives them.
const std::string WAITING = "Đang chờ Zento đóng...@12.0";

std::string closing_status(const std::vector<AppProcess>& processes) {
    std::string list;
    for (const AppProcess& process : processes) {
        list += (list.empty() ? "" : ", ") + process.exe_file + " (pid " + std::to_string(process.pid) + ")";
    }
    return "Đang đóng " + list + "...@18.0";
}

// Copies of the stand-in program in an install folder and in another folder, stopped and reaped by the end.
class RunningCopies : public testing::Test {
protected:
    // Starts dir/name, copying the stand-in there first.
    test::ChildProcess& start(const std::filesystem::path& dir, const std::string& name,
                              const std::vector<std::string>& args = {"wait"}) {
        const auto exe = dir / name;
        // copy_file without options fails on an existing target, so a test may place the program
        // itself first or start the same name twice.
        if (!std::filesystem::exists(exe)) {
            std::filesystem::copy_file(APP_STUB_PATH, exe);
        }
        // The reference stays valid while more children are started, because adding at the end of
        // a deque does not move its elements.
        return children_.emplace_back(exe, args);
    }
    // The path is built from the install folder, so this suits only children whose file lies
    // there.
    AppProcess record(const std::string& name, const test::ChildProcess& child) const {
        return {name, (install / name).string(), child.pid()};
    }
    // A wait of zero only polls: no ending yet means that the child still runs.
    static bool still_running(test::ChildProcess& child) { return !child.wait_for(0ms).has_value(); }

    // Declaration order matters here. The resolved paths below need the folders to exist, and
    // members are destroyed in reverse, so the children are gone before the folders that hold
    // their programs are removed.
    test::TempDir install_tmp;
    test::TempDir elsewhere_tmp;
    // /proc reports resolved paths.
    const std::filesystem::path install = std::filesystem::canonical(install_tmp.path());
    const std::filesystem::path elsewhere = std::filesystem::canonical(elsewhere_tmp.path());

private:
    std::deque<test::ChildProcess> children_;
};

// zento.exe and ZENTO.EXE are two files side by side here, so this needs a file system that keeps
// case apart. A copy of the updater counts as well, because only the searching process itself is
// left out, and that is the test.
TEST_F(RunningCopies, FindsTheApplicationsCopiesInTheInstallFolderOnly) {
    std::vector<AppProcess> expected;
    for (const char* name : {"zento.exe", "ZENTO.EXE", "cap_nhat.exe", "zento_updater.exe"}) {
        expected.push_back(record(name, start(install, name)));
    }
    start(install, "notes.exe");
    const auto& other = start(elsewhere, "zento.exe");
    // /proc lists processes in ascending pid order.
    std::ranges::sort(expected, {}, &AppProcess::pid);

    EXPECT_EQ(find_application_processes(install), expected);
    EXPECT_EQ(find_application_processes(elsewhere),
              (std::vector<AppProcess>{{"zento.exe", (elsewhere / "zento.exe").string(), other.pid()}}));
}

// The waiting status alone shows that the step finished in its first pass, and both children must
// still be alive afterwards.
TEST_F(RunningCopies, CopiesElsewhereAndOtherNamesAreLeftAlone) {
    auto& other_folder = start(elsewhere, "zento.exe");
    auto& other_name = start(install, "notes.exe");
    test::StatusLog log;

    EXPECT_TRUE(close_running_application(log.sender(), install).has_value());

    EXPECT_EQ(log.drain_progress(), std::vector<std::string>{WAITING});
    EXPECT_TRUE(still_running(other_folder));
    EXPECT_TRUE(still_running(other_name));
}

// Linux names files by their exact bytes: /home/u/Zento and /home/u/zento are two folders.
TEST_F(RunningCopies, AFolderDifferingOnlyInCaseIsAnotherFolder) {
    const std::filesystem::path lower = install / "zento";
    const std::filesystem::path upper = install / "Zento";
    std::filesystem::create_directory(lower);
    std::filesystem::create_directory(upper);
    auto& other = start(lower, "zento.exe");
    test::StatusLog log;

    EXPECT_TRUE(find_application_processes(upper).empty());
    EXPECT_TRUE(close_running_application(log.sender(), upper).has_value());

    EXPECT_EQ(log.drain_progress(), std::vector<std::string>{WAITING});
    EXPECT_TRUE(still_running(other));
    EXPECT_EQ(find_application_processes(lower),
              (std::vector<AppProcess>{{"zento.exe", (lower / "zento.exe").string(), other.pid()}}));
}

// /proc reports the resolved path of a copy started through a link to the install folder; the folder named
// through the link is the same folder.
TEST_F(RunningCopies, ACopyStartedThroughALinkToTheInstallFolderIsFoundAndEnded) {
    const std::filesystem::path link = elsewhere / "install link";
    std::filesystem::create_directory_symlink(install, link);
    // Placed beforehand, so start() finds the file through the link and copies nothing.
    std::filesystem::copy_file(APP_STUB_PATH, install / "zento.exe");
    auto& child = start(link, "zento.exe", {"ignore-term"});
    // The expected path is the one below the real folder, whichever name the search was given.
    const std::vector<AppProcess> expected = {record("zento.exe", child)};

    EXPECT_EQ(find_application_processes(link), expected);
    EXPECT_EQ(find_application_processes(install), expected);
    test::StatusLog log;
    EXPECT_TRUE(close_running_application(log.sender(), link).has_value());
    EXPECT_EQ(child.wait_for(10s), test::ChildEnding::killed());
}

// One second is well below the two after which copies are terminated. An ending with exit code 0
// instead of a kill proves that the step only waited.
TEST_F(RunningCopies, ACopyThatExitsByItselfIsWaitedForAndNeverTerminated) {
    auto& child = start(install, "zento.exe", {"exit-after", "1000"});
    test::StatusLog log;

    EXPECT_TRUE(close_running_application(log.sender(), install).has_value());

    EXPECT_EQ(child.wait_for(10s), test::ChildEnding::exited(0));
    const auto statuses = log.drain_progress();
    // How many passes fit into the second depends on the machine; certain are the waiting status
    // and at least one that names the copy.
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses.front(), WAITING);
    for (std::size_t i = 1; i < statuses.size(); ++i) {
        EXPECT_EQ(statuses[i], "Đang đóng zento.exe (pid " + std::to_string(child.pid()) + ")...@18.0");
    }
}

TEST_F(RunningCopies, ACopyIgnoringSigtermIsKilledInTheFirstPassAfterTwoSeconds) {
    auto& child = start(install, "zento.exe", {"ignore-term"});
    test::StatusLog log;
    // Taken before the thread starts, so a late start can only lengthen the measured time and the
    // lower bound of 2 s still holds.
    const auto started = std::chrono::steady_clock::now();
    std::expected<void, CloseFailure> result;
    // The step runs in its own thread so that this one can note the moment the child ends. The
    // lambda writes to locals by reference, so nothing may leave the test before join(), which is
    // why no ASSERT stands in between; result is read only after it.
    std::thread closing([&] { result = close_running_application(log.sender(), install); });

    const auto ending = child.wait_for(20s);
    const auto died = std::chrono::steady_clock::now();
    closing.join();

    EXPECT_EQ(ending, test::ChildEnding::killed());
    EXPECT_GE(died - started, 2s);
    EXPECT_TRUE(result.has_value());
    // Passes are at least 400 ms apart, so the sixth begins at 2 s or later.
    const auto statuses = log.drain_progress();
    ASSERT_GE(statuses.size(), 2u);
    // The waiting status and at most six closing ones: 1 + 6 = 7. A slow machine has fewer passes
    // before 2 s, not more.
    EXPECT_LE(statuses.size(), 7u);
    EXPECT_EQ(statuses.front(), WAITING);
    EXPECT_EQ(statuses.back(), closing_status({record("zento.exe", child)}));
}

// One copy ignores the polite signal and the other merely waits, yet both must end as killed.
TEST_F(RunningCopies, TwoCopiesAreListedTogetherAndBothTerminated) {
    auto& first = start(install, "ZENTO.EXE", {"ignore-term"});
    auto& second = start(install, "zento_updater.exe");
    std::vector<AppProcess> both = {record("ZENTO.EXE", first), record("zento_updater.exe", second)};
    std::ranges::sort(both, {}, &AppProcess::pid);
    test::StatusLog log;

    EXPECT_TRUE(close_running_application(log.sender(), install).has_value());

    EXPECT_EQ(first.wait_for(10s), test::ChildEnding::killed());
    EXPECT_EQ(second.wait_for(10s), test::ChildEnding::killed());
    const auto statuses = log.drain_progress();
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses.front(), WAITING);
    // Both end in the same pass, so no status may name just one of them.
    for (std::size_t i = 1; i < statuses.size(); ++i) {
        EXPECT_EQ(statuses[i], closing_status(both));
    }
}

} // namespace
} // namespace zento
