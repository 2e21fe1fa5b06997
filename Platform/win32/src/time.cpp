#include <errno.h>
#include <time.h>

#include <atomic>

#include "kernel_object.h"
#include "win32/errors.h"
#include "win32/testing/time.h"
#include "win32/time.h"

namespace {

constexpr LONGLONG ticks_per_second = 10'000'000;

std::atomic<bool> fake{false};
std::atomic<LONGLONG> fake_ticks{0};

}  // namespace

extern "C" BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (fake) {
        count->QuadPart = fake_ticks;
        return TRUE;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    count->QuadPart = static_cast<LONGLONG>(now.tv_sec) * ticks_per_second + now.tv_nsec / 100;
    return TRUE;
}

extern "C" BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = ticks_per_second;
    return TRUE;
}

extern "C" BOOL GetThreadTimes(HANDLE thread, FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user) {
    if (thread != win32stub::current_thread_pseudo_handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    LONGLONG ticks = fake_ticks;
    if (!fake) {
        timespec used{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        ticks = static_cast<LONGLONG>(used.tv_sec) * ticks_per_second + used.tv_nsec / 100;
    }
    *creation = *exit = *kernel = FILETIME{0, 0};
    user->dwLowDateTime = static_cast<DWORD>(ticks);
    user->dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(ticks) >> 32);
    return TRUE;
}

extern "C" int gmtime_s(std::tm* result, const std::time_t* time) {
    return result && time && gmtime_r(time, result) ? 0 : EINVAL;
}

extern "C" int localtime_s(std::tm* result, const std::time_t* time) {
    return result && time && localtime_r(time, result) ? 0 : EINVAL;
}

namespace win32stub::testing {

void use_fake_clock(LONGLONG ticks) {
    fake_ticks = ticks;
    fake = true;
}

void advance_fake_clock(LONGLONG ticks) {
    fake_ticks += ticks;
}

void use_real_clock() {
    fake = false;
}

}  // namespace win32stub::testing
