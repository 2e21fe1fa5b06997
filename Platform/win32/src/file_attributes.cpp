#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

#include "file_system.h"
#include "win32/files.h"

namespace win32stub {
namespace {

constexpr long long kEpochDifference = 11644473600LL;  // seconds from 1601-01-01 to 1970-01-01
constexpr long long kTicksPerSecond = 10000000LL;

std::mutex extra_mutex;
std::map<FileKey, DWORD>& extra_attributes() {
    static std::map<FileKey, DWORD> table;
    return table;
}

}  // namespace

DWORD extra_of(FileKey key) {
    std::lock_guard lock(extra_mutex);
    auto it = extra_attributes().find(key);
    return it == extra_attributes().end() ? 0 : it->second;
}

bool read_only(const struct stat& st) {
    return !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR);
}

DWORD attributes_of(std::string_view name, const struct stat& st) {
    DWORD attributes = extra_of(key_of(st));
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (S_ISREG(st.st_mode))
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
    else
        attributes |= FILE_ATTRIBUTE_SYSTEM;
    if (read_only(st))
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes;
}

void set_extra_attributes(FileKey key, DWORD attributes) {
    std::lock_guard lock(extra_mutex);
    if (attributes)
        extra_attributes()[key] = attributes;
    else
        extra_attributes().erase(key);
}

void forget_extra_attributes(FileKey key) {
    set_extra_attributes(key, 0);
}

FILETIME to_filetime(const struct timespec& time) {
    unsigned long long ticks = static_cast<unsigned long long>(time.tv_sec + kEpochDifference) * kTicksPerSecond +
                               static_cast<unsigned long long>(time.tv_nsec / 100);
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace win32stub

using namespace win32stub;

namespace {

std::string_view last_name(const std::string& posix) {
    std::size_t slash = posix.find_last_of('/');
    return slash == std::string::npos ? std::string_view(posix) : std::string_view(posix).substr(slash + 1);
}

bool stat_path(LPCWSTR path, Resolved& target, struct stat& st) {
    if (!resolve(path, target))
        return false;
    target.posix = found_path(target);
    if (stat(target.posix.c_str(), &st) != 0 && lstat(target.posix.c_str(), &st) != 0)
        return fail(error_from_errno(errno, target.posix));
    return true;
}

SYSTEMTIME from_tm(const std::tm& t, unsigned milliseconds) {
    return {static_cast<WORD>(t.tm_year + 1900), static_cast<WORD>(t.tm_mon + 1), static_cast<WORD>(t.tm_wday),
            static_cast<WORD>(t.tm_mday),        static_cast<WORD>(t.tm_hour),    static_cast<WORD>(t.tm_min),
            static_cast<WORD>(t.tm_sec),         static_cast<WORD>(milliseconds)};
}

std::tm to_tm(const SYSTEMTIME& s) {
    std::tm t{};
    t.tm_year = s.wYear - 1900;
    t.tm_mon = s.wMonth - 1;
    t.tm_mday = s.wDay;
    t.tm_hour = s.wHour;
    t.tm_min = s.wMinute;
    t.tm_sec = s.wSecond;
    return t;
}

bool valid(const SYSTEMTIME& s) {
    return s.wYear >= 1601 && s.wYear <= 30827 && s.wMonth >= 1 && s.wMonth <= 12 && s.wDay >= 1 && s.wDay <= 31 &&
           s.wHour < 24 && s.wMinute < 60 && s.wSecond < 60 && s.wMilliseconds < 1000;
}

void copy_name(WCHAR (&out)[32], const char* name) {
    std::u16string wide = to_utf16(name ? name : "");
    wide.resize(std::min<std::size_t>(wide.size(), 31));
    std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, out);
}

}  // namespace

extern "C" DWORD GetFileAttributesW(LPCWSTR path) {
    Resolved target;
    struct stat st;
    if (!stat_path(path, target, st))
        return INVALID_FILE_ATTRIBUTES;
    return attributes_of(last_name(target.posix), st);
}

extern "C" BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, void* information) {
    if (level != GetFileExInfoStandard || !information)
        return fail(ERROR_INVALID_PARAMETER);
    Resolved target;
    struct stat st;
    if (!stat_path(path, target, st))
        return FALSE;
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
    data->dwFileAttributes = attributes_of(last_name(target.posix), st);
    data->ftCreationTime = to_filetime(st.st_ctim);
    data->ftLastAccessTime = to_filetime(st.st_atim);
    data->ftLastWriteTime = to_filetime(st.st_mtim);
    unsigned long long size = S_ISDIR(st.st_mode) ? 0 : static_cast<unsigned long long>(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
    return TRUE;
}

extern "C" BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
    Resolved target;
    struct stat st;
    if (!stat_path(path, target, st))
        return FALSE;
    struct stat entry{};
    if (lstat(target.posix.c_str(), &entry) == 0 && replaced_since_created(target.posix, key_of(entry)))
        return fail(ERROR_ACCESS_DENIED);
    if (!S_ISDIR(st.st_mode)) {
        mode_t mode = st.st_mode & 07777;
        mode = (attributes & FILE_ATTRIBUTE_READONLY) ? mode & ~(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
        // A link put in the file's place after the look above is not followed.
        const int links = S_ISLNK(entry.st_mode) ? 0 : AT_SYMLINK_NOFOLLOW;
        if (fchmodat(AT_FDCWD, target.posix.c_str(), mode, links) != 0)
            return fail(error_from_errno(errno, target.posix));
    }
    set_extra_attributes(key_of(st), attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    return TRUE;
}

extern "C" BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
    unsigned long long ticks = (static_cast<unsigned long long>(fileTime->dwHighDateTime) << 32) |
                               fileTime->dwLowDateTime;
    if (ticks >= 0x8000000000000000ULL)
        return fail(ERROR_INVALID_PARAMETER);
    std::time_t seconds = static_cast<std::time_t>(ticks / kTicksPerSecond) - kEpochDifference;
    std::tm t{};
    if (!gmtime_r(&seconds, &t))
        return fail(ERROR_INVALID_PARAMETER);
    *systemTime = from_tm(t, static_cast<unsigned>((ticks % kTicksPerSecond) / 10000));
    return TRUE;
}

extern "C" BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime) {
    if (!valid(*systemTime))
        return fail(ERROR_INVALID_PARAMETER);
    std::tm t = to_tm(*systemTime);
    std::time_t seconds = timegm(&t);
    timespec time{seconds, static_cast<long>(systemTime->wMilliseconds) * 1000000L};
    *fileTime = to_filetime(time);
    return TRUE;
}

extern "C" BOOL DosDateTimeToFileTime(WORD fatDate, WORD fatTime, FILETIME* fileTime) {
    SYSTEMTIME s{};
    s.wYear = static_cast<WORD>(1980 + (fatDate >> 9));
    s.wMonth = static_cast<WORD>((fatDate >> 5) & 0x0F);
    s.wDay = static_cast<WORD>(fatDate & 0x1F);
    s.wHour = static_cast<WORD>(fatTime >> 11);
    s.wMinute = static_cast<WORD>((fatTime >> 5) & 0x3F);
    s.wSecond = static_cast<WORD>((fatTime & 0x1F) * 2);
    static constexpr WORD kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (s.wYear % 4 == 0 && s.wYear % 100 != 0) || s.wYear % 400 == 0;
    if (!valid(s) || s.wDay > kDays[s.wMonth - 1] || (s.wMonth == 2 && s.wDay == 29 && !leap))
        return fail(ERROR_INVALID_PARAMETER);
    return SystemTimeToFileTime(&s, fileTime);
}

extern "C" DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* zone) {
    if (!zone) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    tzset();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    *zone = {};
    long offset_minutes = local.tm_gmtoff / 60;
    zone->Bias = static_cast<LONG>(-offset_minutes + (local.tm_isdst > 0 ? 60 : 0));
    zone->DaylightBias = -60;
    copy_name(zone->StandardName, tzname[0]);
    copy_name(zone->DaylightName, tzname[1]);
    if (!daylight)
        return TIME_ZONE_ID_UNKNOWN;
    return local.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

extern "C" BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION*, const SYSTEMTIME* universal,
                                                SYSTEMTIME* local) {
    if (!universal || !local || !valid(*universal))
        return fail(ERROR_INVALID_PARAMETER);
    std::tm t = to_tm(*universal);
    std::time_t seconds = timegm(&t);
    std::tm result{};
    if (!localtime_r(&seconds, &result))
        return fail(ERROR_INVALID_PARAMETER);
    *local = from_tm(result, universal->wMilliseconds);
    return TRUE;
}

extern "C" __time64_t _mktime64(struct tm* localTime) {
    return static_cast<__time64_t>(std::mktime(localTime));
}
