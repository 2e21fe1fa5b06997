// The C runtime's command runner.
#pragma once

#include "win32/types.h"

extern "C" {
// Runs a command with the system's shell and returns its exit code; -1 when it could not be run.
// A null command answers whether a shell exists (non-zero).
WIN32STUB_API int _wsystem(const WCHAR* command);
}
