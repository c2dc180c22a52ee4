#pragma once
// The time limits of one transfer, kept on the time it has spent waiting for the server: nothing arriving
// for the stall time, or fewer than the low-speed bytes arriving in any stretch of the low-speed time.

#include "net/client_settings.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace zento::net {

using WaitDuration = std::chrono::steady_clock::duration;

// Runs only between start and stop: the caller's pauses between reads (the transfer paused meanwhile) do
// not count as waiting.
class WaitClock {
public:
    void start() { since_ = std::chrono::steady_clock::now(); }
    void stop();
    WaitDuration now() const;

private:
    WaitDuration waited_{};
    std::optional<std::chrono::steady_clock::time_point> since_;
};

enum class WatchVerdict { Waiting, Stalled, TooSlow };

// Times are WaitClock times, never decreasing from call to call.
class ReceiveWatch {
public:
    explicit ReceiveWatch(const TransferLimits& limits) : limits_(limits) {}

    // bytes that count towards the low-speed limit arrived at `at`.
    void counted(std::size_t bytes, WaitDuration at);
    // Something arrived that is not counted (part of a header line, TLS records): the transfer is not
    // stalled.
    void seen(WaitDuration at) { last_seen_ = at; }
    // Stalled when both limits are reached.
    WatchVerdict verdict(WaitDuration at) const;
    // The time from which verdict stops being Waiting unless more arrives.
    WaitDuration deadline() const;

private:
    struct Arrival {
        WaitDuration at;
        std::size_t bytes;
    };
    WaitDuration stall_deadline() const { return last_seen_ + limits_.stall_timeout; }
    WaitDuration slow_deadline() const;

    TransferLimits limits_;
    WaitDuration last_seen_{};
    // The latest arrivals that together make at least the low-speed bytes, or all of them while fewer came.
    std::deque<Arrival> recent_;
    std::size_t recent_bytes_ = 0;
};

} // namespace zento::net
