// Test control of the stack-trace capture.
#pragma once

#include "win32/types.h"

namespace win32stub::testing {

// While off, every capture is empty.
WIN32STUB_API void enable_stacktraces(bool on);

}  // namespace win32stub::testing
