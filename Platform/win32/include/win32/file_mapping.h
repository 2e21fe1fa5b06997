// Read-only file mappings over mmap. A mapping keeps its file open after the file handle closes, and a view stays
// valid after the mapping handle closes, until UnmapViewOfFile.
#pragma once

#include "win32/types.h"

inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD FILE_MAP_READ = 0x04;

extern "C" {
// Only PAGE_READONLY over a file handle, unnamed; a size of 0 maps the whole file (an empty file gives
// ERROR_FILE_INVALID, 1006). Returns null on failure.
WIN32STUB_API HANDLE CreateFileMappingW(HANDLE file, void* security, DWORD protect, DWORD maximumSizeHigh,
                                        DWORD maximumSizeLow, LPCWSTR name);
// FILE_MAP_READ only; a length of 0 maps from the offset to the end; the address hint must be null.
WIN32STUB_API void* MapViewOfFileEx(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes,
                                    void* baseAddress);
WIN32STUB_API void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
WIN32STUB_API BOOL UnmapViewOfFile(const void* view);
}
