// Processes: the current process's id, the system folder, and launching programs. No program is ever started:
// CreateProcessW records the command line and answers from the test script (win32/testing/processes.h); a
// launch that is not scripted fails with ERROR_FILE_NOT_FOUND. A "process" handle is signalled at once.
#pragma once

#include "win32/types.h"

#include "win32/threads.h"  // STILL_ACTIVE

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

extern "C" {
WIN32STUB_API DWORD GetCurrentProcessId();
// "C:\Windows\System32" unless a test sets another; the length without the NUL, or the size needed with it
// when the buffer is too small; 0 when a test made it fail.
WIN32STUB_API UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
WIN32STUB_API BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, void* processAttributes,
                                  void* threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                                  void* environment, LPCWSTR currentDirectory, STARTUPINFOW* startupInfo,
                                  PROCESS_INFORMATION* processInformation);
WIN32STUB_API BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
}
