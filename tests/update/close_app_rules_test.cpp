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

#include <gtest/gtest.h>

namespace zento {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using std::chrono::milliseconds;

const std::string WAITING = "Đang chờ Zento đóng...@12.0";

// --- the rules of one search ---

struct FakeProcess {
    std::uint32_t pid = 0;
    std::string exe_file;
    std::optional<std::string> image_path; // nullopt: the process cannot be queried
    milliseconds appears_at = 0ms;
    milliseconds exits_at = milliseconds::max();
    bool dies_when_terminated = false;
};

struct Termination {
    std::uint32_t pid = 0;
    std::uint32_t exit_code = 0;
    int pass = 0;
    bool operator==(const Termination&) const = default;
};

class FakeSource final : public close_app::ProcessSource {
public:
    FakeSource(std::vector<FakeProcess> listed, test::FakeClock& clock)
        : processes_(std::move(listed)), clock_(clock) {}

    std::optional<std::string> app_dir = "/opt/zento";
    std::uint32_t own = 1;
    bool snapshot_fails = false;
    milliseconds list_cost = 0ms; // time that taking the list moves the clock on
    std::vector<Termination> terminations;
    int passes = 0;

    std::optional<std::string> application_directory() override { return app_dir; }
    std::uint32_t own_pid() override { return own; }
    std::optional<std::vector<platform::ProcessEntry>> processes() override {
        ++passes;
        clock_.elapsed += list_cost;
        if (snapshot_fails) {
            return std::nullopt;
        }
        std::vector<platform::ProcessEntry> entries;
        for (const FakeProcess& process : processes_) {
            if (clock_.elapsed >= process.appears_at && clock_.elapsed < process.exits_at) {
                entries.push_back({process.pid, process.exe_file});
            }
        }
        return entries;
    }
    std::optional<std::string> image_path(std::uint32_t pid) override {
        for (const FakeProcess& process : processes_) {
            if (process.pid == pid) {
                return process.image_path;
            }
        }
        return std::nullopt;
    }
    void terminate(std::uint32_t pid, std::uint32_t exit_code) override {
        terminations.push_back({pid, exit_code, passes});
        for (FakeProcess& process : processes_) {
            if (process.pid == pid && process.dies_when_terminated) {
                process.exits_at = clock_.elapsed;
            }
        }
    }

private:
    std::vector<FakeProcess> processes_;
    test::FakeClock& clock_;
};

std::vector<std::uint32_t> pids_of(const std::vector<AppProcess>& found) {
    std::vector<std::uint32_t> pids;
    for (const AppProcess& process : found) {
        pids.push_back(process.pid);
    }
    return pids;
}

TEST(FindApplicationProcesses, KeepsOnlyTheApplicationsCopiesInItsDirectory) {
    struct Case {
        const char* what;
        std::vector<FakeProcess> listed;
        std::vector<std::uint32_t> found_on_linux;
        std::vector<std::uint32_t> found_on_windows;
        std::string app_dir = "/opt/zento";
    };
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

TEST(FindApplicationProcesses, FindsNothingWithoutDirectoryOrProcessList) {
    test::FakeClock clock;
    FakeSource no_dir({{7, "zento.exe", "/opt/zento/zento.exe"}}, clock);
    no_dir.app_dir = std::nullopt;
    EXPECT_TRUE(close_app::find_application_processes(no_dir).empty());
    FakeSource no_list({{7, "zento.exe", "/opt/zento/zento.exe"}}, clock);
    no_list.snapshot_fails = true;
    EXPECT_TRUE(close_app::find_application_processes(no_list).empty());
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
        EXPECT_EQ(result.error(), "Ứng dụng Zento chưa đóng nên app update không thể ghi đè "
                                  "(zento.exe (pid 7, /opt/zento/zento.exe), "
                                  "ZENTO.EXE (pid 9, /opt/zento/ZENTO.EXE))")
            << title;
        EXPECT_EQ(source.passes, c.failing_pass) << title;
        const auto passes_before_failing = static_cast<std::size_t>(c.failing_pass - 1);
        std::vector<std::string> expected_statuses(passes_before_failing + 1,
                                                   "Đang đóng zento.exe (pid 7), ZENTO.EXE (pid 9)...@18.0");
        expected_statuses.front() = WAITING;
        EXPECT_EQ(log.drain_progress(), expected_statuses) << title;
        EXPECT_EQ(clock.sleeps, std::vector<milliseconds>(passes_before_failing, 400ms)) << title;
        EXPECT_EQ(source.terminations,
                  (std::vector<Termination>{{7, 1, c.termination_pass}, {9, 1, c.termination_pass}}))
            << title;
        EXPECT_GE(clock.elapsed, 60s) << title;
    }
}

TEST(CloseRunningApplication, WaitsUntilTheProcessesHaveGone) {
    struct Case {
        const char* what;
        std::vector<FakeProcess> processes;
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

        EXPECT_EQ(source.passes, c.passes_with_processes + 1) << c.what;
        const auto statuses = log.drain_progress();
        ASSERT_EQ(statuses.size(), static_cast<std::size_t>(c.passes_with_processes + 1)) << c.what;
        EXPECT_EQ(statuses.front(), WAITING);
        EXPECT_EQ(statuses[1], "Đang đóng zento.exe (pid 7)...@18.0") << c.what;
        std::vector<std::uint32_t> terminated;
        for (const Termination& termination : source.terminations) {
            terminated.push_back(termination.pid);
        }
        EXPECT_EQ(terminated, c.terminated) << c.what;
    }
}

TEST(CloseRunningApplication, NothingRunningSendsOnlyTheWaitingStatus) {
    test::FakeClock clock;
    FakeSource source({{7, "zento.exe", "/elsewhere/zento.exe"}}, clock);
    test::StatusLog log;
    EXPECT_TRUE(close_app::close_running_application(log.sender(), source, clock).has_value());
    EXPECT_EQ(log.drain_progress(), std::vector<std::string>{WAITING});
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_TRUE(source.terminations.empty());
}

} // namespace
} // namespace zento
