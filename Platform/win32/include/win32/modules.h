// Modules (the program and its shared objects) and their version resources.
// A module's handle is its load address; its path is given in drive form. A module has a version resource only
// when it registered one (its build-time version) with win32stub::register_version_resource.
#pragma once

#include "win32/types.h"

inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

using FARPROC = INT_PTR(WINAPI*)();

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

extern "C" {
// A null module is the program. When the path does not fit, size - 1 units and a NUL are written, the result
// is `size` and the error ERROR_INSUFFICIENT_BUFFER.
WIN32STUB_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
// Bytes GetFileVersionInfoW needs; 0 when the file does not exist or has no version resource.
WIN32STUB_API DWORD GetFileVersionInfoSizeW(LPCWSTR path, DWORD* handle);
WIN32STUB_API BOOL GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD size, LPVOID data);
// Only the root block "\\" (the VS_FIXEDFILEINFO) is answered.
WIN32STUB_API BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* value, UINT* length);
// Loads a shared object by path (drive form or relative; no search of other folders) and counts the load; the
// handle is its load address. ERROR_MOD_NOT_FOUND when there is no such file, ERROR_BAD_EXE_FORMAT when it is
// no loadable module.
WIN32STUB_API HMODULE LoadLibraryW(LPCWSTR path);
// An exported symbol of a loaded module; ERROR_PROC_NOT_FOUND when it has none, ERROR_INVALID_HANDLE for a
// handle LoadLibraryW did not give.
WIN32STUB_API FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Undoes one load; the module is unloaded with its last one.
WIN32STUB_API BOOL FreeLibrary(HMODULE module);
}

namespace win32stub {

// Gives the module that contains `address_in_module` the file version major.minor.build.revision.
WIN32STUB_API void register_version_resource(const void* address_in_module, WORD major, WORD minor, WORD build,
                                             WORD revision);

}  // namespace win32stub
