#include <gtest/gtest.h>

#include "kx/clock.h"
#include "win32/testing/time.h"

TEST(Clock, StartsAtZeroOnFirstUseAndCountsCounterTicks) {
    win32stub::testing::use_fake_clock(123'456'789);
    EXPECT_EQ(kx_clock_ticks(), 0);
    EXPECT_EQ(kx_clock_frequency(), 10'000'000);

    win32stub::testing::advance_fake_clock(52'500'000);
    EXPECT_EQ(kx_clock_ticks(), 52'500'000);
    EXPECT_DOUBLE_EQ(kx_clock_seconds(), 5.25);
}

TEST(Clock, RealCounterNeverGoesBack) {
    double previous = kx_clock_seconds();
    EXPECT_GE(previous, 0.0);
    for (int i = 0; i < 1000; ++i) {
        double now = kx_clock_seconds();
        ASSERT_GE(now, previous);
        previous = now;
    }
}
