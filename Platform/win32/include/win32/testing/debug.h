// Test controls of the debugger stand-in.
#pragma once

#include <string>

#include "win32/types.h"

namespace win32stub::testing {

WIN32STUB_API void set_debugger_present(bool present);
// While on, OutputDebugStringW appends to a buffer that take_debug_output returns and empties.
WIN32STUB_API void capture_debug_output(bool on);
WIN32STUB_API std::u16string take_debug_output();
// DebugBreak calls counted while no real tracer was attached.
WIN32STUB_API unsigned debug_break_count();

}  // namespace win32stub::testing
