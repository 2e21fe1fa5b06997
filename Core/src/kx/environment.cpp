/*
 * Reads an environment variable named in UTF-8 into a caller's buffer as UTF-8, going through the
 * wide API; it returns 1 when the whole value was written and 0 otherwise.
 */
#include <climits>

#include "kx/path.h"
#include "kx_log/log.h"
#include "win32/environment.h"
#include "win32/text.h"

namespace {

constexpr int name_units = 32768;
constexpr DWORD value_units = 65536;

}  // namespace

int SYS_getenv(const char* name, char* out, std::int64_t size) {
    char16_t wide_name[name_units];
    if (!name || MultiByteToWideChar(CP_UTF8, 0, name, -1, wide_name, name_units) == 0) {
        kx_log_printf("KXCORESTATIC", KX_LOG_ERROR, "SYS_getenv(\"%s\"): bad encoding.", name ? name : "");
        return 0;
    }
    char16_t value[value_units];
    // The result counts units without the NUL, or the units needed with the NUL when the value did
    // not fit, so value_units or more means the value was too long.
    DWORD units = GetEnvironmentVariableW(wide_name, value, value_units);
    if (units == 0)
        return 0;
    // A size of 0 would make the conversion only measure, and report success without writing.
    int room = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    if (units >= value_units || !out || room <= 0 ||
        WideCharToMultiByte(CP_UTF8, 0, value, -1, out, room, nullptr, nullptr) == 0) {
        kx_log_printf("KXCORESTATIC", KX_LOG_ERROR, "SYS_getenv(\"%s\"): variable value is too big.", name);
        return 0;
    }
    return 1;
}
