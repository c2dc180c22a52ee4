// The process calls of the close step on Linux, read by the C library's pidfd functions defined again in
// this program (they hand on to the library's through dlsym(RTLD_NEXT)) while the step runs over a real copy
// of the stand-in application, on a clock of the test's own: each pass opens one pidfd per copy, asks
// through it whether the copy may be ended and whether it still runs once its image is read, and the
// termination pass ends it and waits for it through that pidfd.
#include "common/child_process.h"
#include "common/fake_clock.h"
#include "common/status_log.h"
#include "common/temp_dir.h"
#include "update/close_app.h"
#include "update/close_app_detail.h"
#include "update/failure_text.h"

#include <csignal>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

pid_t watched = 0;
std::vector<std::string> calls;
std::map<int, int> pidfds; // the open pidfds of the watched process and their numbers
int opened = 0;

template <typename Function>
Function* next(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

std::string named(int fd) {
    return "h" + std::to_string(pidfds.at(fd));
}

} // namespace

extern "C" {

int pidfd_open(pid_t pid, unsigned int flags) noexcept {
    static auto* real = next<int(pid_t, unsigned int)>("pidfd_open");
    const int fd = real(pid, flags);
    if (watched != 0 && pid == watched) {
        calls.push_back("open");
        if (fd >= 0) {
            pidfds[fd] = ++opened;
        }
    }
    return fd;
}

int pidfd_send_signal(int fd, int signal, siginfo_t* info, unsigned int flags) noexcept {
    static auto* real = next<int(int, int, siginfo_t*, unsigned int)>("pidfd_send_signal");
    if (pidfds.contains(fd)) {
        calls.push_back("signal " + std::to_string(signal) + " " + named(fd));
    }
    return real(fd, signal, info, flags);
}

int poll(pollfd* fds, nfds_t count, int timeout) {
    static auto* real = next<int(pollfd*, nfds_t, int)>("poll");
    if (count == 1 && pidfds.contains(fds[0].fd)) {
        calls.push_back("wait " + named(fds[0].fd) + " " + std::to_string(timeout) + " ms");
    }
    return real(fds, count, timeout);
}

int close(int fd) {
    static auto* real = next<int(int)>("close");
    if (const auto found = pidfds.find(fd); found != pidfds.end()) {
        calls.push_back("close " + named(fd));
        pidfds.erase(found);
    }
    return real(fd);
}

} // extern "C"

namespace zento {
namespace {

using namespace std::chrono_literals;

TEST(CloseAppCalls, EachPassOpensOnePidfdPerCopyAndTheTerminationPassEndsAndWaitsOnIt) {
    const test::TempDir dir;
    std::filesystem::copy_file(APP_STUB_PATH, dir / "zento.exe");
    test::ChildProcess child(dir / "zento.exe", {"ignore-term"});
    const std::optional<std::filesystem::path> app_dir = std::filesystem::canonical(dir.path());
    test::FakeClock clock;
    test::StatusLog log;
    const auto source = close_app::system_processes(app_dir);
    watched = static_cast<pid_t>(child.pid());

    const auto result = close_app::close_running_application(log.sender(), *source, clock);
    watched = 0;

    ASSERT_TRUE(result) << failure_text(result.error());
    EXPECT_EQ(child.wait_for(10s), test::ChildEnding::killed());
    // Opened: may it be ended (signal 0); read its image: does it still run (signal 0); the sixth pass
    // begins at 2 s and ends it (SIGKILL) and waits for it.
    std::vector<std::string> expected;
    for (int n = 1; n <= 6; ++n) {
        const std::string h = "h" + std::to_string(n);
        expected.insert(expected.end(), {"open", "signal 0 " + h, "signal 0 " + h});
        if (n == 6) {
            expected.insert(expected.end(), {"signal 9 " + h, "wait " + h + " 5000 ms"});
        }
        expected.push_back("close " + h);
    }
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
    EXPECT_TRUE(pidfds.empty()) << "a pidfd was left open";
}

} // namespace
} // namespace zento
