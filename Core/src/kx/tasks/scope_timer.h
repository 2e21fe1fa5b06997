// kx::ScopeTimer: logs at INFO how long a named scope lived ("%.3f s  %s"); an unnamed one logs nothing.
#pragma once

namespace kx {

class ScopeTimer {
public:
    // `start` in seconds of the core clock; the name must outlive the timer.
    ScopeTimer(double start, const char* name) : start_(start), name_(name) {}
    ~ScopeTimer();
    ScopeTimer(const ScopeTimer&) = delete;
    ScopeTimer& operator=(const ScopeTimer&) = delete;

private:
    double start_;
    const char* name_;
};

}  // namespace kx
