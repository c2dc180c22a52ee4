// The close step's rules over crafted process records and a clock of the test's own, on every platform: the
// directories compared as the system compares paths.
// Index of this file:
//   - the rules of one search
//   - the wait

#include "common/fake_clock.h"
#include "common/status_log.h"
#include "platform/paths.h"
#include "platform/processes.h"
#include "update/close_app.h"
#include "update/close_app_detail.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace zento {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using std::chrono::milliseconds;

// Drives the close step's search and wait against a fake process source and a fake clock, so that
// exact passes, sleeps, statuses and handle calls can be asserted. A test lists FakeProcess
// records, hands the source, and for the wait also the clock and a status log, to the code under
// test, then compares what they recorded. Source and step share one FakeClock: sleeps and listings
// move it on, and a record counts as running only while the clock is inside its lifetime. The
// clock must therefore be made before the source and outlive it.
const std::string WAITING = "Đang chờ Zento đóng...@12.0";

// --- the rules of one search ---

struct FakeProcess {
    std::uint32_t pid = 0;
    std::string exe_file;
    std::optional<std::string> image_path; // nullopt: the process cannot be queried
    // Together with exits_at this is a half-open range of clock time: the process runs from
    // appears_at up to, but not at, exits_at.
    milliseconds appears_at = 0ms;
    // The maximum stands for a process that does not exit by itself, since the clock of these
    // tests stays far below it.
    milliseconds exits_at = milliseconds::max();
    // When false, terminate() still reports success but the process runs on, which is how the
    // timeout test keeps its copies alive to the end.
    bool dies_when_terminated = false;
    bool may_end = true; // false: opened to query only
    bool opens = true;   // false: cannot be opened at all
};

// What was done through the handle of one process opened in one pass.
struct HandleCall {
    std::string call; // "terminate 1" (its exit code) or "wait"
    std::uint32_t pid = 0;
    // The pass current when the call is made, not the one in which the handle was opened; a handle
    // kept over from an earlier pass would show as a number too low for its pass.
    int pass = 0;
    int handle = 0; // the number of the open that gave the handle
    bool operator==(const HandleCall&) const = default;
};

// Answers the close step from the crafted records and logs what it asks for. A call of processes()
// starts a new pass, and later opens and handle calls are stamped with that pass number. Handles
// keep references to the source and to its record, so the source must outlive them and processes_
// must keep its size after construction.
class FakeSource final : public close_app::ProcessSource {
public:
    FakeSource(std::vector<FakeProcess> listed, test::FakeClock& clock)
        : processes_(std::move(listed)), clock_(clock) {}

    std::optional<std::string> app_dir = "/opt/zento";
    // The directories that can be opened, by their text, with their identity.
    std::map<std::string, platform::FileIdentity> identities;
    // Records in these tests start at pid 7 except the one that plays the updater itself, which
    // uses 1 to match this.
    std::uint32_t own = 1;
    bool snapshot_fails = false;
    milliseconds list_cost = 0ms;                     // time that taking the list moves the clock on
    std::vector<std::pair<std::uint32_t, int>> opens; // pid and pass of each open
    std::vector<HandleCall> handle_calls;
    // Counts the listings asked for, failed ones included.
    int passes = 0;

    std::optional<std::string> application_directory() override { return app_dir; }
    // A directory missing from the map stands for one that cannot be opened. Tests that leave the
    // map empty therefore exercise the comparison by name alone, and two missing identities must
    // not be taken as equal.
    std::optional<platform::FileIdentity> identity(const std::string& directory) override {
        const auto found = identities.find(directory);
        return found == identities.end() ? std::nullopt : std::optional(found->second);
    }
    std::uint32_t own_pid() override { return own; }
    std::optional<std::vector<platform::ProcessEntry>> processes() override {
        ++passes;
        // The clock moves before the list is built, so a process whose exit falls within the
        // listing time is already left out. With a cost of 150 ms the first list shows the state
        // at 150 ms, not at 0.
        clock_.elapsed += list_cost;
        if (snapshot_fails) {
            return std::nullopt;
        }
        std::vector<platform::ProcessEntry> entries;
        for (const FakeProcess& process : processes_) {
            if (running(process)) {
                entries.push_back({process.pid, process.exe_file});
            }
        }
        return entries;
    }
    // Refused opens are not logged, so opens holds successful ones only. Whether the process still
    // runs is not checked, and a pid listed twice gives the first record with that pid.
    std::unique_ptr<close_app::OpenedProcess> open(std::uint32_t pid) override {
        FakeProcess* process = find(pid);
        if (process == nullptr || !process->opens) {
            return nullptr;
        }
        opens.emplace_back(pid, passes);
        // The size is read after the new entry was added, so handles count from 1 and go on
        // counting across passes: with two copies opened per pass, pass 6 gives 11 and 12.
        return std::make_unique<Handle>(*this, *process, static_cast<int>(opens.size()));
    }

private:
    // Changes made through a handle go to the source's own record, so a process ended here is
    // absent from the next list.
    class Handle final : public close_app::OpenedProcess {
    public:
        Handle(FakeSource& source, FakeProcess& process, int number)
            : source_(source), process_(process), number_(number) {}
        std::optional<std::string> image_path() override { return process_.image_path; }
        // The attempt is logged before its outcome is decided, so a refused termination shows in
        // handle_calls too. The result tells only whether ending was permitted; the process may
        // live on after true.
        bool terminate(std::uint32_t exit_code) override {
            source_.record("terminate " + std::to_string(exit_code), process_.pid, number_);
            if (process_.may_end && process_.dies_when_terminated) {
                // Exiting at the present moment ends the process at once, because running() needs
                // the clock to be below exits_at.
                process_.exits_at = source_.clock_.elapsed;
            }
            return process_.may_end;
        }
        // Returns at once without moving the clock, so pass times depend only on listing cost and
        // sleeps. A process that survived its termination gives false, as a wait that ran out
        // would.
        bool wait_for_exit(milliseconds /*limit*/) override {
            source_.record("wait", process_.pid, number_);
            return !source_.running(process_);
        }

    private:
        FakeSource& source_;
        FakeProcess& process_;
        int number_;
    };

    bool running(const FakeProcess& process) const {
        return clock_.elapsed >= process.appears_at && clock_.elapsed < process.exits_at;
    }
    FakeProcess* find(std::uint32_t pid) {
        // The pointer handed out stays valid because no record is added or removed after
        // construction.
        const auto found = std::ranges::find(processes_, pid, &FakeProcess::pid);
        return found == processes_.end() ? nullptr : &*found;
    }
    void record(std::string call, std::uint32_t pid, int handle) {
        handle_calls.push_back({std::move(call), pid, passes, handle});
    }

    std::vector<FakeProcess> processes_;
    test::FakeClock& clock_;
};

// The pids terminated, in order.
std::vector<std::uint32_t> terminated_pids(const FakeSource& source) {
    std::vector<std::uint32_t> pids;
    for (const HandleCall& call : source.handle_calls) {
        // Matched by prefix because the exit code follows in the same string.
        if (call.call.starts_with("terminate")) {
            pids.push_back(call.pid);
        }
    }
    return pids;
}

// Keeps the order of the search's result, so a comparison checks order and duplicates as well as
// membership.
std::vector<std::uint32_t> pids_of(const std::vector<AppProcess>& found) {
    std::vector<std::uint32_t> pids;
    for (const AppProcess& process : found) {
        pids.push_back(process.pid);
    }
    return pids;
}

// Runs each case with the expectation of the platform it is built for. Linux compares directories
// byte for byte, while Windows folds case, also outside ASCII, and resolves dot levels, trailing
// separators and extended-length prefixes. Process names fold ASCII case on both.
TEST(FindApplicationProcesses, KeepsOnlyTheApplicationsCopiesInItsDirectory) {
    struct Case {
        const char* what;
        std::vector<FakeProcess> listed;
        std::vector<std::uint32_t> found_on_linux;
        std::vector<std::uint32_t> found_on_windows;
        // Cases that leave this out use the common folder; the last initializer of a case
        // overrides it.
        std::string app_dir = "/opt/zento";
    };
    // Near misses guard against loose matching: /opt/zento2 and /opt/zent catch a comparison by
    // prefix, /opt/zento/sub catches one that accepts subfolders, and a bare zento.exe has no
    // directory at all. Names must match whole, so "zento", "zento.exe.bak" and a name with a
    // leading space are refused. The s suffix keeps the NUL characters that a plain literal would
    // lose.
    const std::vector<Case> cases = {
        {"each application name",
         {{7, "zento.exe", "/opt/zento/zento.exe"},
          {8, "cap_nhat.exe", "/opt/zento/cap_nhat.exe"},
          {9, "zento_updater.exe", "/opt/zento/zento_updater.exe"}},
         {7, 8, 9},
         {7, 8, 9}},
        {"names folded in ASCII only",
         {{7, "ZeNtO.ExE", "/opt/zento/ZeNtO.ExE"},
          {8, "CAP_NHAT.EXE", "/opt/zento/CAP_NHAT.EXE"},
          {9, "zento", "/opt/zento/zento"},
          {10, "zento.exe.bak", "/opt/zento/zento.exe.bak"},
          {11, "notes.exe", "/opt/zento/notes.exe"},
          {12, " zento.exe", "/opt/zento/ zento.exe"},
          {13, "ZENTO.EXE", "/opt/zento/ZENTO.EXE"}},
         {7, 8, 13},
         {7, 8, 13}},
        {"the updater's own process", {{1, "zento_updater.exe", "/opt/zento/zento_updater.exe"}}, {}, {}},
        {"other directories",
         {{7, "zento.exe", "/opt/zento2/zento.exe"},
          {8, "zento.exe", "/opt/zento/sub/zento.exe"},
          {10, "zento.exe", "/opt/zent/zento.exe"},
          {11, "zento.exe", "zento.exe"}},
         {},
         {}},
        {"a directory differing in ASCII case", {{7, "zento.exe", "/OPT/Zento/zento.exe"}}, {}, {7}},
        {"a directory differing in non-ASCII case",
         {{7, "zento.exe", "/opt/Đức/zento.exe"}, {8, "zento.exe", "/opt/đỨC/zento.exe"}},
         {7},
         {7, 8},
         "/opt/Đức"},
        {"a directory named with dot levels", {{7, "zento.exe", "/opt/zento/../zento/zento.exe"}}, {}, {7}},
        {"a trailing separator", {{7, "zento.exe", "/opt/zento/zento.exe"}}, {}, {7}, "/opt/zento/"},
        {"the extended-length prefix",
         {{7, "zento.exe", "\\\\?\\C:\\Zento\\zento.exe"}, {8, "zento.exe", "C:\\Zento\\zento.exe"}},
         {},
         {7, 8},
         "c:\\zento"},
        {"the extended-length prefix of a share",
         {{7, "zento.exe", "\\\\?\\UNC\\server\\share\\Zento\\zento.exe"},
          {8, "zento.exe", "\\\\server\\share\\Zento\\zento.exe"},
          {9, "zento.exe", "\\\\?\\UNC\\server\\other\\Zento\\zento.exe"}},
         {},
         {7, 8},
         "\\\\SERVER\\share\\zento"},
        {"paths that cannot be had",
         {{7, "zento.exe", std::nullopt}, {8, "zento.exe", ""}, {9, "zento.exe", " \t\0\0"s}},
         {},
         {}},
        {"the same id listed twice",
         {{7, "zento.exe", "/opt/zento/zento.exe"}, {7, "zento.exe", "/opt/zento/zento.exe"}},
         {7},
         {7}},
    };
    for (const Case& c : cases) {
        test::FakeClock clock;
        FakeSource source(c.listed, clock);
        source.app_dir = c.app_dir;
        EXPECT_EQ(pids_of(close_app::find_application_processes(source)),
                  platform::WINDOWS_FILE_NAMES ? c.found_on_windows : c.found_on_linux)
            << c.what;
    }
}

// The name is kept in the case in which it was listed, while the path loses surrounding blanks:
// spaces, tabs and NULs at the end, and also the wide space U+3000 and the no-break space U+00A0.
TEST(FindApplicationProcesses, RecordsTheListedNameAndTheCleanedPath) {
    test::FakeClock clock;
    FakeSource source({{7, "ZENTO.EXE", "/opt/zento/ZENTO.EXE"},
                       {8, "cap_nhat.exe", "/opt/zento/cap_nhat.exe \t\0\0"s},
                       {9, "zento.exe", "\u3000 /opt/zento/zento.exe\u00A0"}},
                      clock);
    const std::vector<AppProcess> expected = {{"ZENTO.EXE", "/opt/zento/ZENTO.EXE", 7},
                                              {"cap_nhat.exe", "/opt/zento/cap_nhat.exe", 8},
                                              {"zento.exe", "/opt/zento/zento.exe", 9}};
    EXPECT_EQ(close_app::find_application_processes(source), expected);
}

// Both failures give an empty result rather than an error, so a caller cannot tell them from a
// search that found nothing.
TEST(FindApplicationProcesses, FindsNothingWithoutDirectoryOrProcessList) {
    test::FakeClock clock;
    FakeSource no_dir({{7, "zento.exe", "/opt/zento/zento.exe"}}, clock);
    no_dir.app_dir = std::nullopt;
    EXPECT_TRUE(close_app::find_application_processes(no_dir).empty());
    FakeSource no_list({{7, "zento.exe", "/opt/zento/zento.exe"}}, clock);
    no_list.snapshot_fails = true;
    EXPECT_TRUE(close_app::find_application_processes(no_list).empty());
}

// A directory reached by another name (a junction or link to it, another drive letter, a short name) has the
// same identity; the name rule still finds what it found where a directory cannot be opened.
TEST(FindApplicationProcesses, ADirectoryReachedByAnotherNameIsFoundByItsIdentity) {
    // The two identities agree in their first value and differ in the second, so a match must
    // compare both.
    const platform::FileIdentity install{1, {7}};
    const platform::FileIdentity other{1, {8}};
    struct Case {
        const char* what;
        bool app_dir_opens;
        std::string image_path;
        bool found;
    };
    // The last case shows that identity needs both sides: /mnt/link has one, but without one for
    // /opt/zento only the names are left to compare, and they differ. /mnt/closed is the reverse,
    // a copy's folder without an entry in the map.
    for (const Case& c : {
             Case{"another name of the directory", true, "/mnt/link/zento.exe", true},
             Case{"another directory", true, "/mnt/else/zento.exe", false},
             Case{"a directory that cannot be opened", true, "/mnt/closed/zento.exe", false},
             Case{"the same name", true, "/opt/zento/zento.exe", true},
             Case{"the same name, the directory not opened", false, "/opt/zento/zento.exe", true},
             Case{"another name, the directory not opened", false, "/mnt/link/zento.exe", false},
         }) {
        test::FakeClock clock;
        FakeSource source({{7, "zento.exe", c.image_path}}, clock);
        source.identities = {{"/mnt/link", install}, {"/mnt/else", other}};
        if (c.app_dir_opens) {
            source.identities.emplace("/opt/zento", install);
        }
        EXPECT_EQ(pids_of(close_app::find_application_processes(source)),
                  c.found ? std::vector<std::uint32_t>{7} : std::vector<std::uint32_t>{})
            << c.what;
    }
}

// The name is checked before a process is opened, so pid 8 leaves no trace in opens, and the
// second listing of pid 7 is dropped without another open. Pid 9 has to be opened, because its
// folder is known only from its image path. Pid 10 refuses to open and is skipped without stopping
// the search.
TEST(FindApplicationProcesses, OpensEachProcessNamedLikeTheApplicationOnce) {
    test::FakeClock clock;
    FakeSource source(
        {{7, "zento.exe", "/opt/zento/zento.exe"},
         {8, "notes.exe", "/opt/zento/notes.exe"},
         {7, "zento.exe", "/opt/zento/zento.exe"},
         {9, "zento.exe", "/elsewhere/zento.exe"},
         {10, "cap_nhat.exe", "/opt/zento/cap_nhat.exe", 0ms, milliseconds::max(), false, true, false}},
        clock);
    EXPECT_EQ(pids_of(close_app::find_application_processes(source)), std::vector<std::uint32_t>{7});
    EXPECT_EQ(source.opens, (std::vector<std::pair<std::uint32_t, int>>{{7, 1}, {9, 1}}));
}

// --- the wait ---

TEST(CloseRunningApplication, TerminatesOnceAfterTwoSecondsAndGivesUpAfterSixty) {
    struct Case {
        milliseconds list_cost;
        int termination_pass;
        int failing_pass;
    };
    // The clock is read after each list: pass k begins at k * cost + (k - 1) * 400 ms.
    for (const Case& c : {Case{0ms, 6, 151}, Case{150ms, 5, 110}, Case{1999ms, 2, 26}, Case{2000ms, 1, 26}}) {
        const auto title = "list cost " + std::to_string(c.list_cost.count()) + " ms";
        test::FakeClock clock;
        FakeSource source(
            {{7, "zento.exe", "/opt/zento/zento.exe"}, {9, "ZENTO.EXE", "/opt/zento/ZENTO.EXE"}}, clock);
        source.list_cost = c.list_cost;
        test::StatusLog log;

        const auto result = close_app::close_running_application(log.sender(), source, clock);

        ASSERT_FALSE(result.has_value()) << title;
        EXPECT_EQ(result.error(), (CloseFailure{{{"zento.exe", "/opt/zento/zento.exe", 7},
                                                 {"ZENTO.EXE", "/opt/zento/ZENTO.EXE", 9}}}))
            << title;
        EXPECT_EQ(source.passes, c.failing_pass) << title;
        // The failing pass neither sends a status nor sleeps, so each of the passes before it
        // accounts for one closing status and one sleep of 400 ms.
        const auto passes_before_failing = static_cast<std::size_t>(c.failing_pass - 1);
        std::vector<std::string> expected_statuses(passes_before_failing + 1,
                                                   "Đang đóng zento.exe (pid 7), ZENTO.EXE (pid 9)...@18.0");
        expected_statuses.front() = WAITING;
        EXPECT_EQ(log.drain_progress(), expected_statuses) << title;
        EXPECT_EQ(clock.sleeps, std::vector<milliseconds>(passes_before_failing, 400ms)) << title;
        // Each pass opens each copy once; the copies are ended through the handles of their pass's opens
        // (2 per pass), then waited for on the same handles.
        EXPECT_EQ(source.opens.size(), static_cast<std::size_t>(2 * c.failing_pass)) << title;
        const int pass = c.termination_pass;
        // Earlier passes used two handles each, so pass 6 starts with 2 * 6 - 1 = 11.
        const int handle = 2 * pass - 1;
        // Comparing the whole log also proves that no later pass terminates again although both
        // copies live on, and that both are terminated before either is waited for.
        EXPECT_EQ(source.handle_calls, (std::vector<HandleCall>{{"terminate 1", 7, pass, handle},
                                                                {"terminate 1", 9, pass, handle + 1},
                                                                {"wait", 7, pass, handle},
                                                                {"wait", 9, pass, handle + 1}}))
            << title;
        EXPECT_GE(clock.elapsed, 60s) << title;
    }
}

TEST(CloseRunningApplication, WaitsUntilTheProcessesHaveGone) {
    struct Case {
        const char* what;
        std::vector<FakeProcess> processes;
        // Passes begin 400 ms apart from 0. An exit at 1000 ms is seen in the passes at 0, 400 and
        // 800, which makes 3. A copy terminated in the pass at 2000 ms is in 6. Pid 8, running
        // from 2100 to 4000 ms, is in those at 2400, 2800, 3200 and 3600, and the pass at 4000 ms
        // finds it gone, which makes 10.
        int passes_with_processes;
        std::vector<std::uint32_t> terminated;
    };
    const std::vector<Case> cases = {
        {"exits by itself after a second", {{7, "zento.exe", "/opt/zento/zento.exe", 0ms, 1000ms}}, 3, {}},
        {"dies when terminated",
         {{7, "zento.exe", "/opt/zento/zento.exe", 0ms, milliseconds::max(), true}},
         6,
         {7}},
        {"appears after the termination pass and is only waited for",
         {{7, "zento.exe", "/opt/zento/zento.exe", 0ms, milliseconds::max(), true},
          {8, "zento.exe", "/opt/zento/zento.exe", 2100ms, 4000ms}},
         10,
         {7}},
    };
    for (const Case& c : cases) {
        test::FakeClock clock;
        FakeSource source(c.processes, clock);
        test::StatusLog log;

        EXPECT_TRUE(close_app::close_running_application(log.sender(), source, clock).has_value()) << c.what;

        // One more pass than those with processes, since success needs a list without any.
        EXPECT_EQ(source.passes, c.passes_with_processes + 1) << c.what;
        const auto statuses = log.drain_progress();
        ASSERT_EQ(statuses.size(), static_cast<std::size_t>(c.passes_with_processes + 1)) << c.what;
        EXPECT_EQ(statuses.front(), WAITING);
        EXPECT_EQ(statuses[1], "Đang đóng zento.exe (pid 7)...@18.0") << c.what;
        EXPECT_EQ(terminated_pids(source), c.terminated) << c.what;
    }
}

// Another user's or an elevated copy is opened to query only: its ending fails, it is not waited for through
// the handle, and the step gives up at 60 s listing it.
TEST(CloseRunningApplication, ACopyThatMayNotBeEndedIsWaitedForUntilTheStepGivesUp) {
    test::FakeClock clock;
    // Pid 7 is set to die when terminated but may not be ended; the missing permission wins, so it
    // stays to the end.
    FakeSource source({{7, "zento.exe", "/opt/zento/zento.exe", 0ms, milliseconds::max(), true, false},
                       {8, "zento.exe", "/opt/zento/zento.exe", 0ms, milliseconds::max(), true}},
                      clock);
    test::StatusLog log;

    const auto result = close_app::close_running_application(log.sender(), source, clock);

    ASSERT_FALSE(result.has_value());
    // Pid 8 died in pass 6, so only the copy still running at the end is reported.
    EXPECT_EQ(result.error(), (CloseFailure{{{"zento.exe", "/opt/zento/zento.exe", 7}}}));
    EXPECT_EQ(
        source.handle_calls,
        (std::vector<HandleCall>{{"terminate 1", 7, 6, 11}, {"terminate 1", 8, 6, 12}, {"wait", 8, 6, 12}}));
}

// The first pass finds no copy in the application's folder and the step returns at once, without
// sleeping or touching the process elsewhere.
TEST(CloseRunningApplication, NothingRunningSendsOnlyTheWaitingStatus) {
    test::FakeClock clock;
    FakeSource source({{7, "zento.exe", "/elsewhere/zento.exe"}}, clock);
    test::StatusLog log;
    EXPECT_TRUE(close_app::close_running_application(log.sender(), source, clock).has_value());
    EXPECT_EQ(log.drain_progress(), std::vector<std::string>{WAITING});
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_TRUE(source.handle_calls.empty());
}

} // namespace
} // namespace zento
