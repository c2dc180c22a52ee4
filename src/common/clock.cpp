/*
 * Backs the Clock interface with the system's steady clock through one object, built on the first
 * call of real_clock.
 */
#include "common/clock.h"

#include <thread>

namespace zento {

namespace {
class SteadyClock final : public Clock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds pause) override { std::this_thread::sleep_for(pause); }
};
} // namespace

Clock& real_clock() {
    static SteadyClock clock;
    return clock;
}

} // namespace zento
