#include "win32/environment.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "file_system.h"
#include "win32/errors.h"

namespace {

// getenv/setenv are not safe against each other across threads.
std::mutex environment_mutex;

}  // namespace

extern "C" DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string value;
    {
        std::lock_guard lock(environment_mutex);
        const char* found = std::getenv(win32stub::to_utf8(name).c_str());
        if (!found) {
            SetLastError(ERROR_ENVVAR_NOT_FOUND);
            return 0;
        }
        value = win32stub::to_utf16(found);
    }
    if (!buffer || value.size() + 1 > size)
        return static_cast<DWORD>(value.size() + 1);
    value.copy(buffer, value.size());
    buffer[value.size()] = u'\0';
    return static_cast<DWORD>(value.size());
}

extern "C" BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string key = win32stub::to_utf8(name);
    std::lock_guard lock(environment_mutex);
    int result = value ? setenv(key.c_str(), win32stub::to_utf8(value).c_str(), 1) : unsetenv(key.c_str());
    if (result != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
