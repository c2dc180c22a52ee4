// POSIX side: SIGINT and SIGTERM noted in a flag.
#include "platform/interruption.h"

#include <array>
#include <atomic>
#include <csignal>

namespace zento::platform {
namespace {

constexpr std::array NOTED_SIGNALS = {SIGINT, SIGTERM};
std::atomic<int> noted_signal{0};
// A signal handler may touch only lock-free atomics: a lock could already be held by the very
// thread it interrupts.
static_assert(std::atomic<int>::is_always_lock_free);
// One set for the whole process: a second Interruption alive at the same time would save
// note_signal here, and the handlers to restore would be lost.
std::array<struct sigaction, NOTED_SIGNALS.size()> earlier{};

extern "C" void note_signal(int signal) {
    noted_signal.store(signal, std::memory_order_relaxed);
}

} // namespace

Interruption::Interruption() {
    // Cleared before the handlers go in, so that a signal arriving during the setup stays noted.
    noted_signal.store(0);
    struct sigaction action {};
    action.sa_handler = note_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < NOTED_SIGNALS.size(); ++i) {
        sigaction(NOTED_SIGNALS[i], &action, &earlier[i]);
    }
}

Interruption::~Interruption() {
    for (std::size_t i = 0; i < NOTED_SIGNALS.size(); ++i) {
        sigaction(NOTED_SIGNALS[i], &earlier[i], nullptr);
    }
}

bool interrupted() {
    return noted_signal.load(std::memory_order_relaxed) != 0;
}

int interrupted_exit_code() {
    const int signal = noted_signal.load();
    // 128 plus the signal number, as shells report it: SIGTERM (15) gives 143, and with nothing
    // noted SIGINT (2) gives 130.
    return 128 + (signal == 0 ? SIGINT : signal);
}

} // namespace zento::platform
