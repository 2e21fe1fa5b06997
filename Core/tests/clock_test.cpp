/*
 * Tests for CounterClock, which is built with a counter function and a frequency function and
 * reads zero at the first call of any of its routines. The last test checks the process-wide
 * kx_clock_* functions.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "kx/clock.h"

namespace {

// The fake counter value, which the tests set to steer what test_counter returns.
std::int64_t counter_now = 0;

std::int64_t test_counter() {
    return counter_now;
}
std::int64_t test_frequency() {
    // 10 MHz, so 10,000,000 ticks make one second.
    return 10'000'000;
}

}  // namespace

// The start tick 123,456,789 is taken at the first ticks() call; 52,500,000 ticks later, seconds()
// gives 52,500,000 / 10,000,000 = 5.25.
TEST(Clock, StartsAtZeroOnFirstUseAndCountsCounterTicks) {
    counter_now = 123'456'789;
    kx::CounterClock clock(test_counter, test_frequency);
    EXPECT_EQ(clock.ticks(), 0);
    EXPECT_EQ(clock.frequency(), 10'000'000);

    counter_now += 52'500'000;
    EXPECT_EQ(clock.ticks(), 52'500'000);
    EXPECT_DOUBLE_EQ(clock.seconds(), 5.25);
}

// Calling frequency() alone starts by_frequency at 500, so at 10,000,500 it reads 10,000,000
// ticks.
TEST(Clock, FirstUseOfAnyRoutineStartsIt) {
    counter_now = 500;
    kx::CounterClock by_seconds(test_counter, test_frequency);
    EXPECT_EQ(by_seconds.seconds(), 0.0);
    kx::CounterClock by_frequency(test_counter, test_frequency);
    by_frequency.frequency();
    counter_now = 10'000'500;
    EXPECT_DOUBLE_EQ(by_seconds.seconds(), 1.0);
    EXPECT_EQ(by_frequency.ticks(), 10'000'000);
}

TEST(Clock, CoreClockRunsOnThePerformanceCounterAndNeverGoesBack) {
    // The process clock is expected to report the same 10 MHz frequency.
    EXPECT_EQ(kx_clock_frequency(), 10'000'000);
    double previous = kx_clock_seconds();
    EXPECT_GE(previous, 0.0);
    for (int i = 0; i < 1000; ++i) {
        double now = kx_clock_seconds();
        ASSERT_GE(now, previous);
        previous = now;
    }
    EXPECT_GE(kx_clock_ticks(), 0);
}
