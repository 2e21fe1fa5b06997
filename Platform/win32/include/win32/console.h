// The standard streams and the console. The error stream is fd 2; it counts as a console only when fd 2 is
// a terminal, and only then do text attributes become ANSI colour sequences; otherwise it is written with
// WriteFile (win32/files.h). Any thread may call these.
#pragma once

#include "win32/types.h"

inline constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
inline constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
inline constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

inline constexpr WORD FOREGROUND_BLUE = 0x1;
inline constexpr WORD FOREGROUND_GREEN = 0x2;
inline constexpr WORD FOREGROUND_RED = 0x4;
inline constexpr WORD FOREGROUND_INTENSITY = 0x8;

extern "C" {
// STD_OUTPUT_HANDLE and STD_ERROR_HANDLE; the handles live for the process and must not be closed.
WIN32STUB_API HANDLE GetStdHandle(DWORD which);
// Fails (FALSE, ERROR_INVALID_HANDLE) unless the stream is a terminal.
WIN32STUB_API BOOL GetConsoleMode(HANDLE console, DWORD* mode);
WIN32STUB_API BOOL SetConsoleOutputCP(UINT codePage);
WIN32STUB_API UINT GetConsoleOutputCP();
// Only the foreground bits are shown; 7 is the terminal's default colour.
WIN32STUB_API BOOL SetConsoleTextAttribute(HANDLE console, WORD attributes);
WIN32STUB_API BOOL WriteConsoleA(HANDLE console, const void* text, DWORD length, DWORD* written, LPVOID reserved);
}
