// Code-page conversions (UTF-8 only) and the C runtime's wide lower-casing.
// Invalid input never fails a conversion: each ill-formed UTF-8 subsequence and each unpaired surrogate becomes
// U+FFFD. Failures return 0 and set the last error. Thread-safe.
#pragma once

#include "win32/types.h"

inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;

extern "C" {
// Lengths of -1 mean "up to and including the NUL". A destination size of 0 asks for the size needed;
// a destination too small gives ERROR_INSUFFICIENT_BUFFER. Code pages other than CP_UTF8 and any flags
// are refused.
WIN32STUB_API int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_bytes,
                                      LPWSTR destination, int destination_units);
WIN32STUB_API int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_units,
                                      LPSTR destination, int destination_bytes, LPCSTR default_char,
                                      BOOL* used_default_char);
}

// The C runtime's towlower in its "C" locale: only A-Z change, whatever locale the process has set.
// Takes a WCHAR; the C library's own towlower(wint_t) follows the process locale and is not the system's.
WIN32STUB_API WCHAR towlower(WCHAR c);
