// Devices and pipes keep no time of their last write, so the stand-in counts the writes this process makes to each:
// whoever hands one to another component can judge that component's writing by them. Not part of Win32. Any thread.
#pragma once

#include "win32/types.h"

namespace win32stub {

struct StreamWrites {
    bool stream = false;            // the path names a device or a pipe (links followed)
    unsigned long long whole = 0;   // WriteFile calls on it that wrote all they were given
    unsigned long long failed = 0;  // those that failed or wrote less
};

// The counts so far for what the path names; `stream` false (and no counts) for anything else or nothing.
WIN32STUB_API StreamWrites stream_writes(LPCWSTR path);

}  // namespace win32stub
