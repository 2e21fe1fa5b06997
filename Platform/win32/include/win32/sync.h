// Critical sections (re-entrant for their owner) and events over pthreads.
#pragma once

#include "win32/types.h"

// Opaque: the stand-in keeps the real lock behind `impl`.
struct CRITICAL_SECTION {
    void* impl;
    DWORD SpinCount;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

extern "C" {
WIN32STUB_API void InitializeCriticalSection(LPCRITICAL_SECTION cs);
WIN32STUB_API BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
WIN32STUB_API void DeleteCriticalSection(LPCRITICAL_SECTION cs);
WIN32STUB_API void EnterCriticalSection(LPCRITICAL_SECTION cs);
WIN32STUB_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
WIN32STUB_API void LeaveCriticalSection(LPCRITICAL_SECTION cs);

// Events: named events are not supported (the system creates none); `name` must be null.
WIN32STUB_API HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, LPCWSTR name);
WIN32STUB_API BOOL SetEvent(HANDLE event);
WIN32STUB_API BOOL ResetEvent(HANDLE event);
WIN32STUB_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// The handle is closed even when it answers FALSE: a file may report there an error of its earlier writes.
WIN32STUB_API BOOL CloseHandle(HANDLE handle);
}
