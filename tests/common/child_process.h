#pragma once
// Child processes of a test: started with arguments, and ended and reaped by their own pid.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace zento::test {

// Waits up to limit for the child pid to exit and reaps it; false when it is still running.
bool reap_child(int pid, std::chrono::milliseconds limit);
// Kills the child pid (SIGKILL) and reaps it.
void kill_child(int pid);

// A child started by the test, killed and reaped on destruction unless it has been reaped already.
class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& exe, const std::vector<std::string>& args);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return pid_; }
    void stop();

private:
    int pid_ = -1;
};

} // namespace zento::test
