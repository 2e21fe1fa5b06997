// System message texts for the error codes and HRESULTs the stand-in reports, in the system's wording (each ends
// with "\r\n"). Only FORMAT_MESSAGE_FROM_SYSTEM into a caller's buffer; inserts are never expanded.
#pragma once

#include <cstdarg>

#include "win32/types.h"

inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x400;
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x800;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
inline constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0xFF;

extern "C" {
// Returns the units written without the NUL; 0 with ERROR_MR_MID_NOT_FOUND (317) for an unknown code and 122 when
// the text does not fit (the buffer is then left as it was).
WIN32STUB_API DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                                   DWORD size, va_list* arguments);
WIN32STUB_API DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId, LPSTR buffer,
                                   DWORD size, va_list* arguments);
}
