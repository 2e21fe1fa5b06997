#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

#include "kx/clock.h"

namespace {

std::atomic<int> counter_reads{0};
std::atomic<std::int64_t> counter_now{1000};

// Slow enough that racing first calls overlap.
std::int64_t slow_counter() {
    ++counter_reads;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return counter_now.fetch_add(10);
}
std::int64_t frequency() {
    return 1000;
}

}  // namespace

TEST(ClockConcurrency, SimultaneousFirstCallsTakeOneStartTick) {
    constexpr int threads = 8;
    kx::CounterClock clock(slow_counter, frequency);
    std::latch go(threads);
    std::vector<std::int64_t> first(threads), second(threads);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&, i] {
            go.arrive_and_wait();
            first[i] = clock.ticks();
            second[i] = clock.ticks();
        });
    for (auto& worker : workers)
        worker.join();

    // One read for the start and two per thread: a second start would be one read more.
    EXPECT_EQ(counter_reads.load(), 1 + 2 * threads);
    for (int i = 0; i < threads; ++i) {
        EXPECT_GT(first[i], 0) << i;
        EXPECT_GT(second[i], first[i]) << i;
    }
}
