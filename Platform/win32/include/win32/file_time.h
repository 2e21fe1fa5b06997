// File times (100 ns ticks since 1601-01-01 UTC), calendar times and the local time zone. The zone is the
// process's (TZ); SystemTimeToTzSpecificLocalTime applies it whatever record it is given.
#pragma once

#include <ctime>

#include "win32/types.h"

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

struct TIME_ZONE_INFORMATION {
    LONG Bias;
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
};

inline constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
inline constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
inline constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
inline constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;

using __time64_t = long long;

extern "C" {
WIN32STUB_API BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
WIN32STUB_API BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
// A FAT date and time (no zone change); FALSE for a field out of its range or a day the month lacks.
WIN32STUB_API BOOL DosDateTimeToFileTime(WORD fatDate, WORD fatTime, FILETIME* fileTime);
WIN32STUB_API DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* zone);
WIN32STUB_API BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* universal,
                                                   SYSTEMTIME* local);
// The C runtime's 64-bit mktime: local calendar time to seconds since 1970, -1 when it cannot be represented.
WIN32STUB_API __time64_t _mktime64(struct tm* localTime);
}
