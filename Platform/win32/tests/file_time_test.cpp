#include <gtest/gtest.h>

#include <cstdlib>

#include "win32.h"

namespace {
FILETIME filetime_of(long long unix_seconds) {
    unsigned long long ticks = static_cast<unsigned long long>(unix_seconds + 11644473600LL) * 10000000ULL + 1234567;
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}
}  // namespace

TEST(FileTime, ConvertsToUtcCalendarAndBack) {
    FILETIME t = filetime_of(951782400);  // 2000-02-29 00:00:00 UTC
    SYSTEMTIME s{};
    ASSERT_TRUE(FileTimeToSystemTime(&t, &s));
    EXPECT_EQ(s.wYear, 2000);
    EXPECT_EQ(s.wMonth, 2);
    EXPECT_EQ(s.wDay, 29);
    EXPECT_EQ(s.wDayOfWeek, 2);
    EXPECT_EQ(s.wHour, 0);
    EXPECT_EQ(s.wMilliseconds, 123);

    FILETIME back{};
    ASSERT_TRUE(SystemTimeToFileTime(&s, &back));
    EXPECT_EQ(back.dwHighDateTime, t.dwHighDateTime);
    EXPECT_EQ(back.dwLowDateTime, t.dwLowDateTime - 4567);

    FILETIME invalid{0xFFFFFFFF, 0xFFFFFFFF};
    EXPECT_FALSE(FileTimeToSystemTime(&invalid, &s));
}

TEST(FileTime, LocalTimeFollowsTheProcessZone) {
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    TIME_ZONE_INFORMATION zone{};
    EXPECT_NE(GetTimeZoneInformation(&zone), TIME_ZONE_ID_INVALID);
    EXPECT_EQ(zone.Bias, 300);

    FILETIME t = filetime_of(1593561600);  // 2020-07-01 00:00:00 UTC, daylight time in New York
    SYSTEMTIME utc{}, local{};
    ASSERT_TRUE(FileTimeToSystemTime(&t, &utc));
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&zone, &utc, &local));
    EXPECT_EQ(local.wDay, 30);
    EXPECT_EQ(local.wHour, 20);

    std::tm calendar{};
    calendar.tm_year = local.wYear - 1900;
    calendar.tm_mon = local.wMonth - 1;
    calendar.tm_mday = local.wDay;
    calendar.tm_hour = local.wHour;
    calendar.tm_isdst = -1;
    EXPECT_EQ(_mktime64(&calendar), 1593561600);
}
