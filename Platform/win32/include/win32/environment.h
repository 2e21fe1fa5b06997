// Environment variables of the process, as UTF-16 (ill-formed UTF-8 values read as U+FFFD).
#pragma once

#include "win32/types.h"

inline constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;

extern "C" {
// Units copied without the NUL; when the value does not fit, the size needed with the NUL and nothing
// copied; 0 with ERROR_ENVVAR_NOT_FOUND when the variable does not exist.
WIN32STUB_API DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
// A null value removes the variable.
WIN32STUB_API BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
}
