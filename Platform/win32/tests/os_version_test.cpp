#include <gtest/gtest.h>

#include "win32/errors.h"
#include "win32/os_version.h"
#include "win32/testing/os_version.h"

namespace {

BOOL at_least(DWORD major, DWORD minor, WORD service_pack, BYTE condition = VER_GREATER_EQUAL) {
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof wanted;
    wanted.dwMajorVersion = major;
    wanted.dwMinorVersion = minor;
    wanted.wServicePackMajor = service_pack;
    ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, condition);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, condition);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, condition);
    return VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask);
}

class OsVersion : public ::testing::Test {
protected:
    void TearDown() override { win32stub::testing::reset_os_version(); }
};

}  // namespace

TEST_F(OsVersion, FieldsCompareTogetherMostSignificantFirst) {
    struct Case {
        DWORD major, minor;
        WORD service_pack;
        BOOL windows_8_or_later;
    } systems[] = {{6, 1, 1, FALSE}, {6, 2, 0, TRUE}, {6, 3, 0, TRUE}, {10, 0, 0, TRUE}, {5, 9, 9, FALSE}};
    for (const auto& s : systems) {
        win32stub::testing::set_os_version(s.major, s.minor, s.service_pack);
        SetLastError(0);
        EXPECT_EQ(at_least(6, 2, 0), s.windows_8_or_later) << s.major << "." << s.minor;
        EXPECT_EQ(GetLastError(), s.windows_8_or_later ? 0u : ERROR_OLD_WIN_VERSION);
    }
    win32stub::testing::reset_os_version();
    EXPECT_TRUE(at_least(10, 0, 0, VER_EQUAL)) << "Windows 10 by default";
    EXPECT_FALSE(at_least(10, 0, 1));
}

TEST_F(OsVersion, MixedConditionsAndUnknownFieldsAreRefused) {
    OSVERSIONINFOEXW wanted{};
    ULONGLONG mixed = VerSetConditionMask(VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL),
                                          VER_MINORVERSION, VER_EQUAL);
    EXPECT_FALSE(VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION, mixed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(VerifyVersionInfoW(&wanted, 0x4, VerSetConditionMask(0, 0x4, VER_EQUAL)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
