// Modules (the program and its shared objects) and their version resources.
// A module's handle is its load address; its path is given in drive form. A module has a version resource only
// when it registered one (its build-time version) with win32stub::register_version_resource.
#pragma once

#include "win32/types.h"

inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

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
}

namespace win32stub {

// Gives the module that contains `address_in_module` the file version major.minor.build.revision.
WIN32STUB_API void register_version_resource(const void* address_in_module, WORD major, WORD minor, WORD build,
                                             WORD revision);

}  // namespace win32stub
