#pragma once
// A clock that moves only when the code under test sleeps on it, or when the test moves it.

#include "common/clock.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace zento::test {

class FakeClock final : public Clock {
public:
    time_point now() override { return time_point{} + elapsed; }
    void sleep_for(std::chrono::milliseconds pause) override {
        sleeps.push_back(pause);
        elapsed += pause;
        if (on_sleep) {
            on_sleep(sleeps.size());
        }
    }

    std::chrono::milliseconds elapsed{0};
    std::vector<std::chrono::milliseconds> sleeps;
    std::function<void(std::size_t)> on_sleep; // told how many sleeps there have been, after each
};

} // namespace zento::test
