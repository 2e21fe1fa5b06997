// The core clock over the performance counter. It starts on the first call of any of these and never
// changes afterwards. First calls from several threads at once are harmless: they store the same values.
#pragma once

#include <cstdint>

std::int64_t kx_clock_frequency();
// Ticks since the clock started; 0 on the very first call.
std::int64_t kx_clock_ticks();
double kx_clock_seconds();
