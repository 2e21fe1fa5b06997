// The performance counter: monotonic ticks at a fixed frequency (10 MHz). Tests may replace it with a
// fake clock that moves only when told (win32/testing/time.h). Any thread may call these.
// GetThreadTimes answers for the calling thread's pseudo-handle only (else FALSE, ERROR_INVALID_HANDLE): the
// processor time it has taken, all of it as user time, in 100 ns ticks; its creation and exit times are 0. The
// fake clock stands for it too, so that a test can make a step take as long as it likes.
// gmtime_s and localtime_s are the C runtime's reentrant forms: they fill the caller's `tm` and answer 0, or
// EINVAL when the time cannot be broken down.
#pragma once

#include <ctime>

#include "win32/file_time.h"
#include "win32/types.h"

extern "C" {
WIN32STUB_API BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
WIN32STUB_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
WIN32STUB_API BOOL GetThreadTimes(HANDLE thread, FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user);
WIN32STUB_API int gmtime_s(std::tm* result, const std::time_t* time);
WIN32STUB_API int localtime_s(std::tm* result, const std::time_t* time);
}
