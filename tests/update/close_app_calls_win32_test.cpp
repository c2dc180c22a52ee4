// The process calls of the close step under Wine, read through the program's import table while the step
// runs over a real copy of the child program named zento.exe, on a clock of the test's own: each pass opens
// each copy once and reads its image, ends it and waits for it through that one handle, so that a copy that
// exits and whose id Windows gives to another program is never ended in its stead.
#include "common/fake_clock.h"
#include "common/import_slot.h"
#include "common/status_log.h"
#include "common/temp_dir.h"
#include "platform/processes.h"
#include "platform/program.h"
#include "update/close_app.h"
#include "update/close_app_detail.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
extern decltype(&OpenProcess) __imp_OpenProcess;
extern decltype(&QueryFullProcessImageNameW) __imp_QueryFullProcessImageNameW;
extern decltype(&TerminateProcess) __imp_TerminateProcess;
extern decltype(&WaitForSingleObject) __imp_WaitForSingleObject;
extern decltype(&CloseHandle) __imp_CloseHandle;
}

namespace zento {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The calls about the watched process, each with the number of the open that gave its handle.
DWORD watched = 0;
bool refuse_termination_rights = false; // an elevated copy's: PROCESS_TERMINATE is not granted
std::vector<std::string> calls;
std::map<HANDLE, int> handles; // the open handles of the watched process and their numbers
int opened = 0;

decltype(&OpenProcess) real_open;
decltype(&QueryFullProcessImageNameW) real_query;
decltype(&TerminateProcess) real_terminate;
decltype(&WaitForSingleObject) real_wait;
decltype(&CloseHandle) real_close;

std::string hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "%#lx", static_cast<unsigned long>(value));
    return text;
}

// "h{n}" for a watched handle; nullopt when it is none.
std::optional<std::string> watched_handle(HANDLE handle) {
    const auto found = handles.find(handle);
    if (found == handles.end()) {
        return std::nullopt;
    }
    return "h" + std::to_string(found->second);
}

HANDLE WINAPI open_process(DWORD rights, BOOL inherit, DWORD pid) {
    if (pid != watched || watched == 0) {
        return real_open(rights, inherit, pid);
    }
    calls.push_back("open " + hex(rights));
    if (refuse_termination_rights && (rights & PROCESS_TERMINATE) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const HANDLE handle = real_open(rights, inherit, pid);
    if (handle != nullptr) {
        handles[handle] = ++opened;
    }
    return handle;
}

BOOL WINAPI query(HANDLE process, DWORD flags, LPWSTR name, PDWORD size) {
    if (const auto h = watched_handle(process)) {
        calls.push_back("query " + *h + " flags " + std::to_string(flags));
    }
    return real_query(process, flags, name, size);
}

BOOL WINAPI terminate(HANDLE process, UINT code) {
    if (const auto h = watched_handle(process)) {
        calls.push_back("terminate " + *h + " code " + std::to_string(code));
    }
    return real_terminate(process, code);
}

DWORD WINAPI wait(HANDLE object, DWORD limit) {
    if (const auto h = watched_handle(object)) {
        calls.push_back("wait " + *h + " " + std::to_string(limit) + " ms");
    }
    return real_wait(object, limit);
}

BOOL WINAPI close(HANDLE handle) {
    if (const auto h = watched_handle(handle)) {
        calls.push_back("close " + *h);
        handles.erase(handle);
    }
    return real_close(handle);
}

const bool redirected = [] {
    real_open = test::redirect(__imp_OpenProcess, &open_process);
    real_query = test::redirect(__imp_QueryFullProcessImageNameW, &query);
    real_terminate = test::redirect(__imp_TerminateProcess, &terminate);
    real_wait = test::redirect(__imp_WaitForSingleObject, &wait);
    real_close = test::redirect(__imp_CloseHandle, &close);
    return true;
}();

// The child program as zento.exe in a folder of its own, kept running by sleep.txt beside it; watched from
// the moment the close step finds it, ended at the end whatever the test's outcome.
class RunningCopy : public testing::Test {
protected:
    void SetUp() override {
        const fs::path child = platform::current_exe_path().value().parent_path() / CHILD_FILE_NAME;
        fs::copy_file(child, dir / "zento.exe");
        test::write_file(dir / "sleep.txt", "");
        ASSERT_TRUE(platform::start_process(dir / "zento.exe", dir.path()));
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        std::vector<AppProcess> found;
        while ((found = find_application_processes(app_dir)).empty() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_EQ(found.size(), 1u) << "the copy never showed up";
        pid = found.front().pid;
        image_path = found.front().image_path;
        calls.clear();
        opened = 0;
        watched = pid;
    }
    void TearDown() override {
        watched = 0;
        refuse_termination_rights = false;
        if (auto process = platform::Process::open(pid); process && process->may_end()) {
            static_cast<void>(process->terminate(1));
            static_cast<void>(process->wait_for_exit(10s));
        }
    }

    std::expected<void, CloseFailure> close_with_a_clock_of_its_own() {
        test::FakeClock clock;
        test::StatusLog log;
        const auto source = close_app::system_processes(app_dir);
        return close_app::close_running_application(log.sender(), *source, clock);
    }

    test::TempDir dir;
    std::optional<fs::path> app_dir = dir.path();
    std::uint32_t pid = 0;
    std::string image_path;
};

// The calls of one pass that finds the copy through handle n.
std::vector<std::string> pass(int n, const std::string& rights) {
    const std::string h = "h" + std::to_string(n);
    return {"open " + rights, "query " + h + " flags 0", "close " + h};
}

TEST_F(RunningCopy, EachPassOpensItOnceAndTheTerminationPassEndsAndWaitsOnThatHandle) {
    ASSERT_TRUE(close_with_a_clock_of_its_own());

    // PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE; the sixth pass begins at 2 s.
    std::vector<std::string> expected;
    for (int n = 1; n <= 5; ++n) {
        const auto one = pass(n, "0x101001");
        expected.insert(expected.end(), one.begin(), one.end());
    }
    expected.insert(expected.end(), {"open 0x101001", "query h6 flags 0", "terminate h6 code 1",
                                     "wait h6 5000 ms", "close h6"});
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
    EXPECT_TRUE(handles.empty()) << "a handle was left open";
}

// Where the terminate right is refused, the copy is opened to query only, never ended, and listed when the
// step gives up.
TEST_F(RunningCopy, ACopyThatMayNotBeEndedIsOpenedToQueryOnlyAndListed) {
    refuse_termination_rights = true;

    const auto result = close_with_a_clock_of_its_own();

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (CloseFailure{{{"zento.exe", image_path, pid}}}));
    const std::vector<std::string> first = {"open 0x101001", "open 0x1000", "query h1 flags 0", "close h1"};
    ASSERT_GE(calls.size(), first.size());
    EXPECT_EQ(std::vector(calls.begin(), calls.begin() + 4), first);
    for (const std::string& call : calls) {
        EXPECT_FALSE(call.starts_with("terminate") || call.starts_with("wait")) << call;
    }
    EXPECT_TRUE(handles.empty()) << "a handle was left open";
}

} // namespace
} // namespace zento
