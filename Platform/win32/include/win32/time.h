// The performance counter: monotonic ticks at a fixed frequency (10 MHz). Tests may replace it with a
// fake clock that moves only when told (win32/testing/time.h). Any thread may call these.
// gmtime and localtime are the C library's own (<ctime>).
#pragma once

#include "win32/types.h"

extern "C" {
WIN32STUB_API BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
WIN32STUB_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
}
