#include "kx/utf8.h"
#include "kxvfs/os_files.h"
#include "win32/format_message.h"
#include "win32/file_time.h"

namespace kxvfs {

std::string os_error_text(DWORD code) {
    WCHAR text[1024] = u"? Error";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, 1024, nullptr);
    return wide_to_utf8(text);
}

std::int64_t filetime_to_time(const FILETIME& time) {
    SYSTEMTIME universal, local;
    TIME_ZONE_INFORMATION zone;
    if (!FileTimeToSystemTime(&time, &universal) || GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID ||
        !SystemTimeToTzSpecificLocalTime(&zone, &universal, &local))
        return 0;
    struct tm calendar = {};
    calendar.tm_year = local.wYear - 1900;
    calendar.tm_mon = local.wMonth - 1;
    calendar.tm_mday = local.wDay;
    calendar.tm_hour = local.wHour;
    calendar.tm_min = local.wMinute;
    calendar.tm_sec = local.wSecond;
    calendar.tm_isdst = -1;
    std::int64_t seconds = _mktime64(&calendar);
    return seconds == -1 ? 0 : seconds;
}

}  // namespace kxvfs
