// kx::Semaphore: an owned, unnamed counting semaphore over a Win32 semaphore; blocked waiters use no CPU.
// Any thread may release or acquire.
#pragma once

#include <cstdint>

#include "win32/types.h"

namespace kx {

class Semaphore {
public:
    explicit Semaphore(std::int32_t initial = 0);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Adds n (n < 1 does nothing), waking up to n waiters.
    void release(std::int32_t n = 1);
    // Blocks until the count is positive, then takes one.
    void acquire();
    // As acquire, for at most `seconds` (rounded up to whole milliseconds); true when one was taken.
    bool acquire_for(double seconds);

private:
    HANDLE handle_;
};

}  // namespace kx
