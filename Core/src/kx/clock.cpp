/*
 * Binds one process-wide CounterClock to the Win32 performance counter and its frequency, and
 * exposes it through the kx_clock_* functions. Every reading first runs start(), which fixes the
 * frequency and the start tick.
 */
#include "kx/clock.h"

#include "win32/time.h"

namespace {

std::int64_t performance_counter() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

std::int64_t performance_frequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

constinit kx::CounterClock core_clock(performance_counter, performance_frequency);

}  // namespace

namespace kx {

void CounterClock::start() {
    // call_once makes threads that read at the same time wait until frequency, start tick and
    // period are all set.
    std::call_once(started_, [this] {
        frequency_ = read_frequency_();
        start_tick_ = counter_();
        period_ = 1.0 / static_cast<double>(frequency_);
    });
}

std::int64_t CounterClock::frequency() {
    start();
    return frequency_;
}

std::int64_t CounterClock::ticks() {
    start();
    return counter_() - start_tick_;
}

double CounterClock::seconds() {
    start();
    return static_cast<double>(static_cast<std::uint64_t>(counter_() - start_tick_)) * period_;
}

}  // namespace kx

std::int64_t kx_clock_frequency() {
    return core_clock.frequency();
}

std::int64_t kx_clock_ticks() {
    return core_clock.ticks();
}

double kx_clock_seconds() {
    return core_clock.seconds();
}
