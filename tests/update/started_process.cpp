/*
 * Polls waitpid every 5 ms until the child is gone or the limit runs out.
 */
#include "update/started_process.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace zento::test {

bool reap_started_process(int pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t reaped = waitpid(pid, &status, WNOHANG);
        // An error other than an interruption, such as ECHILD for a pid already reaped, also
        // counts as gone.
        if (reaped == pid || (reaped < 0 && errno != EINTR)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace zento::test
