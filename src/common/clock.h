#pragma once
// The clock and the pause of every wait: steady time and a sleep of the calling thread, exchangeable so that
// tests can drive the waits without waiting.

#include <chrono>

namespace zento {

class Clock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual time_point now() = 0;
    virtual void sleep_for(std::chrono::milliseconds pause) = 0;
};

// std::chrono::steady_clock and std::this_thread::sleep_for; one for the program, safe from any thread.
Clock& real_clock();

} // namespace zento
