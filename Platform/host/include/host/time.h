// Host time: TimeValue ticks (types.h), intervals of ticks, and the animate mode. An interval holds every time
// from its start to its end, both included; NEVER holds none and FOREVER holds every time.
// Host user-interface thread only.
#pragma once

#include <climits>

#include "host/types.h"

inline constexpr TimeValue TIME_NegInfinity = INT_MIN;
inline constexpr TimeValue TIME_PosInfinity = INT_MAX;

class Interval {
public:
    constexpr Interval() = default;  // empty, as NEVER
    constexpr Interval(TimeValue start, TimeValue end) : start_(start), end_(end) {}

    constexpr TimeValue Start() const { return start_; }
    constexpr TimeValue End() const { return end_; }
    void SetStart(TimeValue t) { start_ = t; }
    void SetEnd(TimeValue t) { end_ = t; }
    void Set(TimeValue start, TimeValue end) { start_ = start, end_ = end; }
    void SetInfinite() { Set(TIME_NegInfinity, TIME_PosInfinity); }
    void SetEmpty() { Set(TIME_NegInfinity, TIME_NegInfinity); }
    void SetInstant(TimeValue t) { Set(t, t); }

    constexpr bool Empty() const { return start_ == TIME_NegInfinity && end_ == TIME_NegInfinity; }
    constexpr BOOL InInterval(TimeValue t) const { return !Empty() && start_ <= t && t <= end_; }
    constexpr TimeValue Duration() const { return Empty() ? 0 : end_ - start_ + 1; }

    // Intersection; intervals that do not meet give NEVER.
    Interval& operator&=(const Interval& other) {
        if (Empty() || other.Empty() || other.end_ < start_ || end_ < other.start_)
            SetEmpty();
        else
            Set(start_ > other.start_ ? start_ : other.start_, end_ < other.end_ ? end_ : other.end_);
        return *this;
    }

    friend constexpr bool operator==(const Interval&, const Interval&) = default;

private:
    TimeValue start_ = TIME_NegInfinity;
    TimeValue end_ = TIME_NegInfinity;
};

inline constexpr Interval NEVER{TIME_NegInfinity, TIME_NegInfinity};
inline constexpr Interval FOREVER{TIME_NegInfinity, TIME_PosInfinity};

// Animate mode: while it is on, value changes of keyframe controllers make keys.
HOSTSTUB_API BOOL Animating();
HOSTSTUB_API void AnimateOn();
HOSTSTUB_API void AnimateOff();
