#include "win32/os_version.h"

#include <mutex>
#include <cstdint>
#include <tuple>

#include "win32/errors.h"
#include "win32/testing/os_version.h"

namespace {

struct Version {
    DWORD major;
    DWORD minor;
    WORD service_pack;
};
constexpr Version windows_10{10, 0, 0};
std::mutex version_lock;
Version current = windows_10;

Version system_version() {
    std::lock_guard lock(version_lock);
    return current;
}

// Three bits of condition per field, at the field's bit position (as the mask is laid out on Windows).
int shift_of(DWORD field) {
    int shift = 0;
    while (field > 1) {
        field >>= 1;
        ++shift;
    }
    return shift * 3;
}

}  // namespace

extern "C" ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition) {
    for (DWORD field : {VER_MINORVERSION, VER_MAJORVERSION, VER_SERVICEPACKMAJOR})
        if (typeMask & field)
            conditionMask = (conditionMask & ~(ULONGLONG{7} << shift_of(field))) |
                            (ULONGLONG{condition & 7u} << shift_of(field));
    return conditionMask;
}

extern "C" BOOL VerifyVersionInfoW(OSVERSIONINFOEXW* info, DWORD typeMask, ULONGLONG conditionMask) {
    constexpr DWORD known = VER_MINORVERSION | VER_MAJORVERSION | VER_SERVICEPACKMAJOR;
    if (!info || typeMask == 0 || (typeMask & ~known)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BYTE condition = 0;
    for (DWORD field : {VER_MAJORVERSION, VER_MINORVERSION, VER_SERVICEPACKMAJOR}) {
        if (!(typeMask & field))
            continue;
        auto c = static_cast<BYTE>((conditionMask >> shift_of(field)) & 7);
        if (c < VER_EQUAL || c > VER_LESS_EQUAL || (condition && c != condition)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        condition = c;
    }
    // Fields left out of the type mask compare equal.
    Version system = system_version();
    auto pick = [&](DWORD field, auto value) { return typeMask & field ? value : decltype(value){}; };
    auto have = std::make_tuple(pick(VER_MAJORVERSION, system.major), pick(VER_MINORVERSION, system.minor),
                                pick(VER_SERVICEPACKMAJOR, system.service_pack));
    auto want = std::make_tuple(pick(VER_MAJORVERSION, info->dwMajorVersion),
                                pick(VER_MINORVERSION, info->dwMinorVersion),
                                pick(VER_SERVICEPACKMAJOR, info->wServicePackMajor));
    bool met = false;
    switch (condition) {
    case VER_EQUAL: met = have == want; break;
    case VER_GREATER: met = have > want; break;
    case VER_GREATER_EQUAL: met = have >= want; break;
    case VER_LESS: met = have < want; break;
    default: met = have <= want; break;
    }
    if (!met)
        SetLastError(ERROR_OLD_WIN_VERSION);
    return met ? TRUE : FALSE;
}

namespace win32stub::testing {

void set_os_version(DWORD major, DWORD minor, WORD service_pack) {
    std::lock_guard lock(version_lock);
    current = Version{major, minor, service_pack};
}

void reset_os_version() {
    std::lock_guard lock(version_lock);
    current = windows_10;
}

}  // namespace win32stub::testing
