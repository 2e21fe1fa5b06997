// The core clock over the performance counter. It starts on the first call of any of these and never
// changes afterwards; first calls from several threads at once start it once, so every thread counts from
// the same tick.
#pragma once

#include <cstdint>
#include <mutex>

std::int64_t kx_clock_frequency();
// Ticks since the clock started; 0 on the very first call.
std::int64_t kx_clock_ticks();
double kx_clock_seconds();

namespace kx {

// A clock over any counter, started by its first reading. The process-wide clock above is one; tests make
// their own to watch a first start.
class CounterClock {
public:
    using Read = std::int64_t (*)();

    constexpr CounterClock(Read counter, Read frequency) noexcept : counter_(counter), read_frequency_(frequency) {}

    std::int64_t frequency();
    std::int64_t ticks();
    double seconds();

private:
    void start();

    Read counter_;
    Read read_frequency_;
    std::once_flag started_;
    std::int64_t frequency_ = 0;
    std::int64_t start_tick_ = 0;
    double period_ = 0.0;
};

}  // namespace kx
