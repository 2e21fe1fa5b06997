/*
 * Wraps an unnamed Win32 semaphore whose cap is the largest LONG, so releases are not limited by a
 * small maximum; a failed creation throws std::bad_alloc, and releases and waits go straight to
 * the handle.
 */
#include "kx/semaphore.h"

#include <cmath>
#include <limits>
#include <new>

#include "win32/errors.h"
#include "win32/sync.h"
#include "win32/threads.h"

namespace kx {

Semaphore::Semaphore(std::int32_t initial)
    : handle_(CreateSemaphoreW(nullptr, initial, std::numeric_limits<LONG>::max(), nullptr)) {
    if (!handle_)
        throw std::bad_alloc();
}

Semaphore::~Semaphore() {
    CloseHandle(handle_);
}

void Semaphore::release(std::int32_t n) {
    if (n > 0)
        ReleaseSemaphore(handle_, n, nullptr);
}

void Semaphore::acquire() {
    WaitForSingleObject(handle_, INFINITE);
}

bool Semaphore::acquire_for(double seconds) {
    double milliseconds = std::ceil(seconds * 1000.0);
    // For example, 0.0004 s rounds up to 1 ms; zero or negative waits only test the count, and
    // very long waits clamp to INFINITE - 1 so they stay finite.
    DWORD wait = milliseconds <= 0 ? 0
                 : milliseconds >= static_cast<double>(INFINITE - 1) ? INFINITE - 1
                                                                    : static_cast<DWORD>(milliseconds);
    return WaitForSingleObject(handle_, wait) == WAIT_OBJECT_0;
}

}  // namespace kx
