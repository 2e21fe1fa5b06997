// The processor time the calling thread has taken, in ticks of 100 ns: what a runaway call's last-resort clock
// reads, so that other programs on a loaded machine do not move it.
#pragma once

#include <cstdint>

namespace lu::sandbox {

inline constexpr std::int64_t kProcessorTicksPerSecond = 10'000'000;
std::int64_t processorTicks();

}  // namespace lu::sandbox
