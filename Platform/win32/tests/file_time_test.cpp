#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "win32.h"

namespace {
FILETIME filetime_of(long long unix_seconds) {
    unsigned long long ticks = static_cast<unsigned long long>(unix_seconds + 11644473600LL) * 10000000ULL + 1234567;
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}
// Tests set their own time zone; the process's is put back after each.
class FileTime : public ::testing::Test {
protected:
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        savedZone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
    }
    void TearDown() override {
        if (savedZone_)
            setenv("TZ", savedZone_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> savedZone_;
};

}  // namespace

TEST_F(FileTime, ConvertsToUtcCalendarAndBack) {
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

TEST_F(FileTime, LocalTimeFollowsTheProcessZone) {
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

TEST_F(FileTime, DosDateAndTimeAreUtcWithTwoSecondSteps) {
    auto seconds_of = [](WORD date, WORD time) -> long long {
        FILETIME t{};
        if (!DosDateTimeToFileTime(date, time, &t))
            return -1;
        unsigned long long ticks = (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
        return static_cast<long long>(ticks / 10000000ULL) - 11644473600LL;
    };
    auto dos_date = [](int year, int month, int day) { return static_cast<WORD>((year - 1980) << 9 | month << 5 | day); };
    auto dos_time = [](int hour, int minute, int second) {
        return static_cast<WORD>(hour << 11 | minute << 5 | second / 2);
    };
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    struct Case {
        WORD date;
        WORD time;
        long long seconds;
    } cases[] = {
        {dos_date(1980, 1, 1), 0, 315532800},
        {dos_date(2020, 5, 17), dos_time(13, 45, 31), 1589723130},  // odd seconds are not representable
        {dos_date(2000, 2, 29), dos_time(23, 59, 58), 951868798},
        {dos_date(2107, 12, 31), dos_time(23, 59, 58), 4354819198},
        {dos_date(2021, 2, 29), 0, -1},
        {dos_date(2020, 4, 31), 0, -1},
        {dos_date(2020, 0, 1), 0, -1},
        {dos_date(2020, 13, 1), 0, -1},
        {dos_date(2020, 1, 0), 0, -1},
        {dos_date(2020, 1, 1), dos_time(24, 0, 0), -1},
        {dos_date(2020, 1, 1), dos_time(0, 60, 0), -1},
        {dos_date(2020, 1, 1), static_cast<WORD>(30), -1},  // 60 seconds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date << " " << c.time);
        SetLastError(0);
        EXPECT_EQ(seconds_of(c.date, c.time), c.seconds);
        if (c.seconds < 0) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        }
    }
}
