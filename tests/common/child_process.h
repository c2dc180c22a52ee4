#pragma once
// A child process that a test starts, watches and always reaps: killed by its pid when the test lets go
// of it while it still runs.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zento::test {

// How a child ended: by exiting with a code, or by a signal.
struct ChildEnding {
    bool by_signal = false;
    int number = 0; // the exit code, or the signal's number
    static ChildEnding exited(int code) { return {false, code}; }
    // Ended by the unconditional kill signal.
    static ChildEnding killed();
    bool operator==(const ChildEnding&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ChildEnding& ending);

class ChildProcess {
public:
    // Starts exe with args and the test's environment; throws when it cannot.
    ChildProcess(const std::filesystem::path& exe, const std::vector<std::string>& args);
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }
    // Waits up to timeout for the child to end and reaps it; nullopt while it still runs.
    std::optional<ChildEnding> wait_for(std::chrono::milliseconds timeout);

private:
    int pid_ = -1;
    std::optional<ChildEnding> ending_;
};

} // namespace zento::test
