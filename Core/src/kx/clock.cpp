#include "kx/clock.h"

#include "win32/time.h"

namespace {

std::int64_t frequency = 0;
std::int64_t start_tick = 0;
double period = 0.0;  // 0.0: not started

std::int64_t counter() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

void start() {
    if (period != 0.0)
        return;
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    frequency = f.QuadPart;
    start_tick = counter();
    period = 1.0 / static_cast<double>(frequency);
}

}  // namespace

std::int64_t kx_clock_frequency() {
    start();
    return frequency;
}

std::int64_t kx_clock_ticks() {
    start();
    return counter() - start_tick;
}

double kx_clock_seconds() {
    start();
    return static_cast<double>(static_cast<std::uint64_t>(counter() - start_tick)) * period;
}
