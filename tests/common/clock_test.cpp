/*
 * Checks that real_clock gives the same object twice and that a 20 ms sleep lasts at least that
 * long by its own time and the steady clock.
 */
#include "common/clock.h"

#include <gtest/gtest.h>

namespace zento {
namespace {

using namespace std::chrono_literals;

TEST(RealClock, SleepsAtLeastThePauseOnTheSteadyClock) {
    Clock& clock = real_clock();
    EXPECT_EQ(&clock, &real_clock());
    const auto before = clock.now();
    const auto steady_before = std::chrono::steady_clock::now();
    clock.sleep_for(20ms);
    EXPECT_GE(clock.now() - before, 20ms);
    EXPECT_GE(std::chrono::steady_clock::now() - steady_before, 20ms);
}

} // namespace
} // namespace zento
