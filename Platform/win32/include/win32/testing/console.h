// Test controls of the standard streams.
#pragma once

#include <string>

#include "win32/types.h"

namespace win32stub::testing {

// While on, bytes written to the error stream (colour sequences included) are kept instead of reaching
// fd 2; take_console_output returns and empties them.
WIN32STUB_API void capture_console_output(bool on);
WIN32STUB_API std::string take_console_output();
// Overrides whether fd 2 counts as a terminal: 1 yes, 0 no, -1 ask isatty again.
WIN32STUB_API void set_console_is_terminal(int terminal);

}  // namespace win32stub::testing
