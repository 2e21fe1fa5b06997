// Debugger output and breaks. No real debugger is asked: IsDebuggerPresent answers what tests set
// (false by default), OutputDebugStringW goes to a sink tests can capture (else nowhere), and DebugBreak
// only counts unless a real tracer is attached to the process. Any thread may call these.
#pragma once

#include "win32/types.h"

extern "C" {
WIN32STUB_API void OutputDebugStringW(LPCWSTR text);
WIN32STUB_API BOOL IsDebuggerPresent();
WIN32STUB_API void DebugBreak();
}
