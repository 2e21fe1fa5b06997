// The C++ runtime's stack-trace capture, rendered as text: one frame a line, innermost first. The text's
// exact content depends on the build; only its presence is meant to be relied on.
#pragma once

#include <cstddef>
#include <string>

#include "win32/types.h"

namespace win32stub {

// The calling thread's stack without its innermost `skip` frames (this function's own frame is never
// included), at most `max_depth` frames.
WIN32STUB_API std::string current_stacktrace(std::size_t skip, std::size_t max_depth);

}  // namespace win32stub
