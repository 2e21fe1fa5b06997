// Threads over pthreads, the calling thread's identity, thread descriptions, priorities, ideal processors,
// processor information and affinity masks, and semaphores.
//
// A thread handle from CreateThread is a waitable kernel object: WaitForSingleObject returns once the thread's
// function has returned, CloseHandle lets the thread run on. Descriptions are kept in full (UTF-16) in a
// process-wide table of live threads; the Linux name of the calling thread gets the first 15 bytes as well.
// Priorities, memory priority, power throttling, ideal processor and affinity are stored per thread and read
// back; the real scheduler is not changed. The affinity masks are the process's real ones unless a test sets
// them (win32/testing/threads.h). All functions may be called from any thread.
#pragma once

#include "win32/types.h"

using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID);
using HLOCAL = void*;
using PDWORD_PTR = DWORD_PTR*;

inline constexpr DWORD STILL_ACTIVE = 259;
inline constexpr DWORD MAXIMUM_PROCESSORS = 64;

inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;
// Background processing mode, only for the calling thread (through GetCurrentThread()).
inline constexpr int THREAD_MODE_BACKGROUND_BEGIN = 0x00010000;
inline constexpr int THREAD_MODE_BACKGROUND_END = 0x00020000;

inline constexpr DWORD ERROR_TOO_MANY_POSTS = 298;
inline constexpr DWORD ERROR_THREAD_MODE_ALREADY_BACKGROUND = 400;
inline constexpr DWORD ERROR_THREAD_MODE_NOT_BACKGROUND = 401;

inline constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;

struct PROCESSOR_NUMBER {
    WORD Group;
    BYTE Number;
    BYTE Reserved;
};

enum THREAD_INFORMATION_CLASS {
    ThreadMemoryPriority = 0,
    ThreadAbsoluteCpuPriority = 1,
    ThreadDynamicCodePolicy = 2,
    ThreadPowerThrottling = 3,
};

inline constexpr ULONG MEMORY_PRIORITY_NORMAL = 5;
struct MEMORY_PRIORITY_INFORMATION {
    ULONG MemoryPriority;
};

inline constexpr ULONG THREAD_POWER_THROTTLING_CURRENT_VERSION = 1;
inline constexpr ULONG THREAD_POWER_THROTTLING_EXECUTION_SPEED = 0x1;
struct THREAD_POWER_THROTTLING_STATE {
    ULONG Version;
    ULONG ControlMask;
    ULONG StateMask;
};

enum LOGICAL_PROCESSOR_RELATIONSHIP {
    RelationProcessorCore = 0,
    RelationNumaNode = 1,
    RelationCache = 2,
    RelationProcessorPackage = 3,
};

struct SYSTEM_LOGICAL_PROCESSOR_INFORMATION {
    ULONG_PTR ProcessorMask;
    LOGICAL_PROCESSOR_RELATIONSHIP Relationship;
    union {
        struct {
            BYTE Flags;
        } ProcessorCore;
        struct {
            DWORD NodeNumber;
        } NumaNode;
        ULONGLONG Reserved[2];
    };
};
using PSYSTEM_LOGICAL_PROCESSOR_INFORMATION = SYSTEM_LOGICAL_PROCESSOR_INFORMATION*;

extern "C" {
// Thread creation: `stackSize` 0 is the default size; `flags` must be 0 (suspended creation is not offered).
WIN32STUB_API HANDLE CreateThread(void* security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                                  DWORD flags, DWORD* threadId);
WIN32STUB_API BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
WIN32STUB_API DWORD GetThreadId(HANDLE thread);
WIN32STUB_API HANDLE GetCurrentThread();  // pseudo-handle, valid only on the calling thread
WIN32STUB_API DWORD GetCurrentThreadId();
WIN32STUB_API HANDLE GetCurrentProcess();  // pseudo-handle
WIN32STUB_API void Sleep(DWORD milliseconds);

// The description returned by GetThreadDescription is allocated for the caller, who frees it with LocalFree.
WIN32STUB_API HRESULT SetThreadDescription(HANDLE thread, LPCWSTR description);
WIN32STUB_API HRESULT GetThreadDescription(HANDLE thread, LPWSTR* description);
WIN32STUB_API HLOCAL LocalFree(HLOCAL memory);

WIN32STUB_API BOOL SetThreadPriority(HANDLE thread, int priority);
WIN32STUB_API int GetThreadPriority(HANDLE thread);
WIN32STUB_API BOOL SetThreadInformation(HANDLE thread, THREAD_INFORMATION_CLASS kind, LPVOID information, DWORD size);
WIN32STUB_API BOOL GetThreadInformation(HANDLE thread, THREAD_INFORMATION_CLASS kind, LPVOID information, DWORD size);
// Returns the previous ideal processor, or (DWORD)-1; MAXIMUM_PROCESSORS only asks.
WIN32STUB_API DWORD SetThreadIdealProcessor(HANDLE thread, DWORD processor);
WIN32STUB_API BOOL GetThreadIdealProcessorEx(HANDLE thread, PROCESSOR_NUMBER* processor);
// Returns the previous mask, or 0 when the mask is 0 or not within the process mask.
WIN32STUB_API DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask);
WIN32STUB_API BOOL SetThreadErrorMode(DWORD mode, DWORD* oldMode);
WIN32STUB_API DWORD GetThreadErrorMode();

// One processor-core entry per processor of the system affinity mask.
WIN32STUB_API BOOL GetLogicalProcessorInformation(PSYSTEM_LOGICAL_PROCESSOR_INFORMATION buffer, DWORD* length);
WIN32STUB_API BOOL GetProcessAffinityMask(HANDLE process, PDWORD_PTR processMask, PDWORD_PTR systemMask);

// Counting semaphores; named semaphores are not supported (`name` must be null).
WIN32STUB_API HANDLE CreateSemaphoreW(void* security, LONG initialCount, LONG maximumCount, LPCWSTR name);
WIN32STUB_API BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);
}
