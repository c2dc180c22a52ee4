/*
 * Replays timed byte arrivals into a receive watch and checks when it gives up and with which
 * verdict. Each table row becomes a list of arrivals, which is fed in and then judged just before
 * and at the deadline. Times are plain durations passed in as arguments, so a minute of waiting
 * costs no real time. The last test covers the clock that can supply such times.
 */
#include "net/receive_watch.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace zento::net {
namespace {

using namespace std::chrono_literals;

constexpr TransferLimits LIMITS{.stall_timeout = 60s, .low_speed_bytes = 1024, .low_speed_time = 60s};

struct Arrival {
    WaitDuration at;
    std::size_t bytes; // 0: seen, not counted
};

// Arrivals must be listed in time order: they are replayed as they stand, and the test takes the
// last one as the latest.
ReceiveWatch watch_of(const std::vector<Arrival>& arrivals) {
    ReceiveWatch watch(LIMITS);
    for (const auto& [at, bytes] : arrivals) {
        if (bytes == 0) {
            watch.seen(at);
        } else {
            watch.counted(bytes, at);
        }
    }
    return watch;
}

// A row's deadline is the earlier of two limits. For 1000 bytes at 1 s and 24 at 30 s, the latest
// 1024 bytes reach back to 1 s, giving 61 s, while the stall limit is 30 + 60 = 90 s, so the
// verdict is TooSlow.
TEST(ReceiveWatch, FailsWhenNothingArrivesOrTooLittleInAnyStretchOfTheWindow) {
    struct Case {
        std::string name;
        std::vector<Arrival> arrivals;
        WaitDuration deadline;
        WatchVerdict at_deadline;
    };
    const Case cases[] = {
        {"nothing", {}, 60s, WatchVerdict::Stalled},
        {"one byte every 50 s", {{50s, 1}, {100s, 1}}, 60s, WatchVerdict::TooSlow},
        {"1023 bytes at once", {{1s, 1023}}, 60s, WatchVerdict::TooSlow},
        {"1024 bytes at once", {{1s, 1024}}, 61s, WatchVerdict::Stalled},
        {"1024 bytes in two pieces", {{1s, 1000}, {30s, 24}}, 61s, WatchVerdict::TooSlow},
        // the window slides: the 2000 bytes of the first second carry only the 60 s after them
        {"2000 bytes, then one byte every 10 s",
         {{1s, 2000}, {11s, 1}, {21s, 1}, {31s, 1}, {41s, 1}, {51s, 1}},
         61s,
         WatchVerdict::TooSlow},
        {"the latest 1024 bytes decide", {{1s, 5000}, {40s, 700}, {50s, 400}}, 100s, WatchVerdict::TooSlow},
        {"seen without being counted", {{50s, 0}, {100s, 0}}, 60s, WatchVerdict::TooSlow},
        {"seen late", {{30s, 2000}, {80s, 0}}, 90s, WatchVerdict::TooSlow},
    };
    for (const auto& [name, arrivals, deadline, at_deadline] : cases) {
        SCOPED_TRACE(name);
        // the verdict is asked after the last arrival
        const ReceiveWatch watch = watch_of(arrivals);
        const WaitDuration last = arrivals.empty() ? WaitDuration{} : arrivals.back().at;
        const WaitDuration expected = std::max(deadline, last);
        EXPECT_EQ(watch.deadline(), deadline);
        // With arrivals at 50 s and 100 s the deadline of 60 s has passed before the last one, so
        // there is no waiting moment left to probe.
        if (deadline > last) {
            EXPECT_EQ(watch.verdict(deadline - 1ms), WatchVerdict::Waiting);
        }
        EXPECT_EQ(watch.verdict(expected), at_deadline);
    }
}

TEST(ReceiveWatch, BothLimitsReachedAtOnceReadAsAStall) {
    // The 100 bytes stay below 1024, so the speed limit falls at 60 s; the stall limit falls at 10
    // + 60 = 70 s, where both hold.
    const ReceiveWatch watch = watch_of({{10s, 100}});
    EXPECT_EQ(watch.verdict(60s), WatchVerdict::TooSlow);
    EXPECT_EQ(watch.verdict(70s), WatchVerdict::Stalled);
}

// Exact equality works here because a stopped clock must give the same reading twice, however long
// the run between start and stop took.
TEST(ReceiveWatch, TheWaitClockStandsStillBetweenStopAndStart) {
    WaitClock clock;
    EXPECT_EQ(clock.now(), WaitDuration{});
    clock.start();
    clock.stop();
    const WaitDuration stopped = clock.now();
    EXPECT_EQ(clock.now(), stopped);
}

} // namespace
} // namespace zento::net
