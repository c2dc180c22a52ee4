/*
 * Starts a program with posix_spawn and collects its end with waitpid. The pid and the stored
 * ending together tell whether a child is still owed a reap: wait_for stores the ending once it
 * has reaped, a move leaves -1 in the source, and the destructor kills and reaps only a held pid
 * without an ending.
 */
#include "common/child_process.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace zento::test {

ChildEnding ChildEnding::killed() {
    return {true, SIGKILL};
}

std::ostream& operator<<(std::ostream& out, const ChildEnding& ending) {
    return out << (ending.by_signal ? "signal " : "exit code ") << ending.number;
}

ChildProcess::ChildProcess(const std::filesystem::path& exe, const std::vector<std::string>& args) {
    // Owns the characters that argv points into, so it must be complete before the pointers are
    // taken and must outlive the spawn.
    std::vector<std::string> strings{exe.string()};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : strings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (const int rc = posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ); rc != 0) {
        throw std::runtime_error("cannot start " + exe.string() + ": error " + std::to_string(rc));
    }
    pid_ = pid;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), ending_(other.ending_) {
    other.pid_ = -1;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !ending_) {
        kill(pid_, SIGKILL);
        int status = 0;
        // Waits again when a signal interrupts the call, so that the killed child does not stay a
        // zombie.
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

std::optional<ChildEnding> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A stored ending is returned without another waitpid, as the pid is no longer ours once
    // reaped. A zero timeout still polls once.
    while (!ending_) {
        int status = 0;
        const pid_t reaped = waitpid(pid_, &status, WNOHANG);
        if (reaped == pid_) {
            ending_ = WIFSIGNALED(status) ? ChildEnding{true, WTERMSIG(status)}
                                          : ChildEnding::exited(WEXITSTATUS(status));
        } else if (reaped < 0 && errno != EINTR) {
            throw std::runtime_error("cannot wait for pid " + std::to_string(pid_));
        } else if (std::chrono::steady_clock::now() >= deadline) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return ending_;
}

} // namespace zento::test
