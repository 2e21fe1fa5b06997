// Work a library loop counts as it runs, in ticks: an integer add and compare a step, so that a loop whose length
// only the data decides (the pattern matcher) can be counted at every step without slowing down. Once the ticks
// counted pass the allowance its owner set, the owner's overdrawn() runs: it charges them and sets a new allowance,
// or raises. Without an owner's allowance it never runs.
#pragma once

#include <cstdint>
#include <limits>

#include "work_rates.h"

namespace lu::sandbox {

// A unit of work is this many ticks; each rate of work_rates.h a loop counts in ticks divides it.
inline constexpr std::int64_t kTicksPerUnit = 1600;

// The ticks of one of what is counted at `perUnit` a unit.
consteval std::int64_t ticksOf(double perUnit) {
    const double ticks = static_cast<double>(kTicksPerUnit) / perUnit;
    if (ticks != static_cast<double>(static_cast<std::int64_t>(ticks)))
        throw "a rate counted in ticks must divide kTicksPerUnit";
    return static_cast<std::int64_t>(ticks);
}

class WorkMeter {
public:
    void add(std::int64_t ticks) {
        counted_ += ticks;
        if (counted_ > allowance_) [[unlikely]]
            overdrawn();
    }

protected:
    WorkMeter() = default;
    ~WorkMeter() = default;
    WorkMeter(const WorkMeter&) = delete;
    WorkMeter& operator=(const WorkMeter&) = delete;

    virtual void overdrawn() {}

    std::int64_t counted_ = 0;
    std::int64_t allowance_ = std::numeric_limits<std::int64_t>::max();
};

}  // namespace lu::sandbox
