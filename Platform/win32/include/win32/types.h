// Basic Win32 types and constants as the system uses them. Wide text is UTF-16 (`WCHAR` is char16_t).
#pragma once

#include <cstddef>
#include <cstdint>

// WIN32STUB_API gives each declared function default symbol visibility, so it stays exported from
// the shared library even when the build hides symbols by default.
#define WIN32STUB_API __attribute__((visibility("default")))
#define WINAPI

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DWORD_PTR = std::uintptr_t;
using ULONG_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using SIZE_T = std::size_t;
using CHAR = char;
using WCHAR = char16_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPVOID = void*;
using LPCVOID = const void*;
using HANDLE = void*;
using HRESULT = LONG;

// Each handle kind becomes a pointer to its own incomplete struct, so an HWND cannot be passed
// where an HFONT is expected; all of them still convert implicitly to the void* HANDLE.
#define DECLARE_STUB_HANDLE(name) \
    struct name##__;              \
    using name = name##__*
DECLARE_STUB_HANDLE(HINSTANCE);
DECLARE_STUB_HANDLE(HWND);
DECLARE_STUB_HANDLE(HFONT);
DECLARE_STUB_HANDLE(HICON);
#undef DECLARE_STUB_HANDLE
using HMODULE = HINSTANCE;

// LowPart and HighPart overlay the low and high 32 bits of QuadPart only on a little-endian
// target, where QuadPart 0x100000002 reads as LowPart 2 and HighPart 1.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
inline constexpr DWORD MAX_PATH = 260;
inline constexpr DWORD INFINITE = 0xFFFFFFFF;
// This is the pointer with every bit set, not null; GetStdHandle returns it for an unknown stream.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

inline constexpr HRESULT S_OK = 0;
// These codes have their top bit set, so as the signed LONG they are negative, which is what
// FAILED tests.
inline constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
// Every non-negative value counts as success, not only S_OK.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
