#include <gtest/gtest.h>

#include <string>

#include "win32/environment.h"
#include "win32/errors.h"
#include "win32/modules.h"
#include "win32/testing/files.h"
#include "win32/testing/modules.h"

namespace {

class Environment : public ::testing::Test {
protected:
    void TearDown() override { SetEnvironmentVariableW(u"KX_TEST_VALUE", nullptr); }
};

class Modules : public ::testing::Test {
protected:
    void TearDown() override { win32stub::testing::forget_version_resources(); }
};

}  // namespace

TEST_F(Environment, ValuesFitOrReportTheSizeNeeded) {
    ASSERT_TRUE(SetEnvironmentVariableW(u"KX_TEST_VALUE", u"h\u00e9llo"));
    char16_t buffer[16];
    EXPECT_EQ(GetEnvironmentVariableW(u"KX_TEST_VALUE", buffer, 16), 5u);
    EXPECT_EQ(std::u16string(buffer), u"h\u00e9llo");
    EXPECT_EQ(GetEnvironmentVariableW(u"KX_TEST_VALUE", buffer, 5), 6u);  // no room for the NUL
    EXPECT_EQ(GetEnvironmentVariableW(u"KX_TEST_VALUE", buffer, 6), 5u);

    ASSERT_TRUE(SetEnvironmentVariableW(u"KX_TEST_VALUE", nullptr));
    SetLastError(0);
    EXPECT_EQ(GetEnvironmentVariableW(u"KX_TEST_VALUE", buffer, 16), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
}

TEST_F(Modules, ProgramPathIsInDriveForm) {
    char16_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    ASSERT_GT(length, 3u);
    EXPECT_EQ(std::u16string(path, 3), u"C:\\");
    EXPECT_NE(std::u16string(path).find(u"win32stub_tests"), std::u16string::npos);

    char16_t small[4];
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(small), u"C:\\");
}

TEST_F(Modules, VersionResourceExistsOnlyWhenRegistered) {
    char16_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    DWORD handle = 7;
    EXPECT_EQ(GetFileVersionInfoSizeW(path, &handle), 0u);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\no\\such\\file.exe", &handle), 0u);

    static int anchor;
    win32stub::register_version_resource(&anchor, 10, 2, 300, 4);
    DWORD size = GetFileVersionInfoSizeW(path, &handle);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(path, handle, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    auto* fixed = static_cast<VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwFileVersionMS, (10u << 16) | 2u);
    EXPECT_EQ(fixed->dwFileVersionLS, (300u << 16) | 4u);
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo", &value, &length));
    EXPECT_FALSE(GetFileVersionInfoW(path, handle, size - 1, block.data()));
}
