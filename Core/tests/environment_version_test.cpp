/*
 * Tests SYS_getenv, which copies an environment variable into a caller buffer as UTF-8 and returns
 * 1 on success and 0 otherwise. A missing variable fails silently, while a value that does not fit
 * or a name that cannot be converted logs an error, read back through console(). Also tests
 * get_file_version, which falls back to a fixed internal text without a version resource, and
 * get_app_version, which keeps its first answer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kx/path.h"
#include "log_capture.h"
#include "win32/environment.h"
#include "win32/modules.h"

class SysGetenv : public LogCapture {};

TEST_F(SysGetenv, CopiesTheUtf8ValueWhenItFits) {
    ASSERT_TRUE(SetEnvironmentVariableW(u"KX_ENV_TEST", u"caf\u00e9"));
    char out[6];
    ASSERT_EQ(SYS_getenv("KX_ENV_TEST", out, sizeof out), 1);  // five bytes and the NUL
    EXPECT_STREQ(out, "caf\xC3\xA9");
    EXPECT_EQ(console(), "");
}

TEST_F(SysGetenv, MissingVariableIsSilent) {
    SetEnvironmentVariableW(u"KX_ENV_MISSING", nullptr);
    char out[8] = "keep";
    EXPECT_EQ(SYS_getenv("KX_ENV_MISSING", out, sizeof out), 0);
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(console(), "");
}

TEST_F(SysGetenv, ValueThatDoesNotFitIsLogged) {
    ASSERT_TRUE(SetEnvironmentVariableW(u"KX_ENV_TEST", u"caf\u00e9"));
    const std::string message = "ERROR   KXCORESTATIC (main): SYS_getenv(\"KX_ENV_TEST\"): variable value is too big.\n";
    // Sizes 5 (one byte short of the six needed), 0 and -1 all give 0 and the same too-big
    // message.
    for (std::int64_t size : {std::int64_t{5}, std::int64_t{0}, std::int64_t{-1}}) {
        char out[8] = "keep";
        EXPECT_EQ(SYS_getenv("KX_ENV_TEST", out, size), 0) << size;
        std::string logged = console();
        EXPECT_NE(logged.find(message), std::string::npos) << size << ": " << logged;
    }
}

TEST_F(SysGetenv, InvalidBytesInTheNameAreReplacedNotRefused) {
    // The name converts (with U+FFFD); only its absence answers 0, without a message.
    char out[8];
    EXPECT_EQ(SYS_getenv("KX_\xFF_NAME", out, sizeof out), 0);
    EXPECT_EQ(console(), "");
    std::string huge(40000, 'N');
    // Only the 40000-byte name produces the bad encoding message; the lone invalid byte did not.
    EXPECT_EQ(SYS_getenv(huge.c_str(), out, sizeof out), 0);
    EXPECT_NE(console().find("): bad encoding.\n"), std::string::npos);
}

TEST(FileVersion, RegisteredVersionOrTheInternalFallback) {
    char16_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    char out[64];
    get_file_version(path, out, sizeof out);
    // With no version resource registered, the fallback text is returned.
    EXPECT_STREQ(out, "2.99.0.INTERNAL");

    static int anchor;
    win32stub::register_version_resource(&anchor, 10, 0, 65535, 7);
    get_file_version(path, out, sizeof out);
    // Once a resource is registered, its four numbers are printed dotted.
    EXPECT_STREQ(out, "10.0.65535.7");
    get_file_version(path, out, 5);
    // A 5-byte buffer holds four characters and the NUL, so "10.0.65535.7" is cut to "10.0".
    EXPECT_STREQ(out, "10.0");

    // A null path gives an empty string, and a size of 0 leaves the buffer untouched. An unknown
    // file gets the fallback again.
    get_file_version(nullptr, out, sizeof out);
    EXPECT_STREQ(out, "");
    std::strcpy(out, "keep");
    get_file_version(path, out, 0);
    EXPECT_STREQ(out, "keep");
    get_file_version(u"C:\\no\\such\\program.exe", out, sizeof out);
    EXPECT_STREQ(out, "2.99.0.INTERNAL");
}

TEST(AppVersion, IsTheProgramsVersionComputedOnce) {
    static int anchor;
    win32stub::register_version_resource(&anchor, 3, 1, 4, 1);
    const char* first = get_app_version();
    EXPECT_STREQ(first, "3.1.4.1");
    win32stub::register_version_resource(&anchor, 9, 9, 9, 9);
    // After a new registration the same pointer comes back with the old text, so the version is
    // computed once and kept.
    EXPECT_EQ(get_app_version(), first);
    EXPECT_STREQ(get_app_version(), "3.1.4.1");
}

TEST_F(SysGetenv, ValueOf65536UnitsOrMoreIsTooBig) {
    std::u16string value(70000, u'v');
    ASSERT_TRUE(SetEnvironmentVariableW(u"KX_ENV_HUGE", value.c_str()));
    std::string out(100000, '\0');
    // The 100000-byte buffer could hold the 70000 units, yet the value is still refused as too
    // big.
    EXPECT_EQ(SYS_getenv("KX_ENV_HUGE", out.data(), static_cast<std::int64_t>(out.size())), 0);
    EXPECT_NE(console().find("SYS_getenv(\"KX_ENV_HUGE\"): variable value is too big.\n"), std::string::npos);
}
