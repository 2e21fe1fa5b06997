// Test controls of the performance counter and of the processor time GetThreadTimes gives.
#pragma once

#include "win32/types.h"

namespace win32stub::testing {

// From now on the counter reads `ticks` and moves only through advance_fake_clock; use_real_clock undoes it.
WIN32STUB_API void use_fake_clock(LONGLONG ticks = 0);
WIN32STUB_API void advance_fake_clock(LONGLONG ticks);
WIN32STUB_API void use_real_clock();

}  // namespace win32stub::testing
