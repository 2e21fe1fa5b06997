#include <gtest/gtest.h>

#include <string>

#include "win32/debug.h"
#include "win32/errors.h"
#include "win32/processes.h"
#include "win32/stacktrace.h"
#include "win32/sync.h"
#include "win32/testing/debug.h"
#include "win32/testing/processes.h"
#include "win32/testing/stacktrace.h"

using win32stub::testing::LaunchAnswer;

namespace {

class Processes : public ::testing::Test {
protected:
    void TearDown() override {
        win32stub::testing::script_launches({});
        win32stub::testing::take_launches();
        win32stub::testing::set_debugger_present(false);  // a scripted launch may have attached one
        win32stub::testing::set_system_directory(u"C:\\Windows\\System32");
    }
};

class Stacktrace : public ::testing::Test {
protected:
    void TearDown() override { win32stub::testing::enable_stacktraces(true); }
};

}  // namespace

TEST_F(Processes, LaunchesAreRecordedAndAnsweredFromTheScript) {
    win32stub::testing::script_launches({LaunchAnswer{true, 0x400B0, true}, LaunchAnswer{true, std::nullopt}});
    std::u16string command = u"C:\\Windows\\System32\\dbg.exe -p 42";
    STARTUPINFOW startup{};
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    EXPECT_TRUE(IsDebuggerPresent());
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, 0x400B0u);
    EXPECT_TRUE(CloseHandle(info.hProcess));
    EXPECT_TRUE(CloseHandle(info.hThread));

    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    EXPECT_FALSE(GetExitCodeProcess(info.hProcess, &code));
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);

    EXPECT_FALSE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win32stub::testing::take_launches(), std::vector<std::u16string>(3, command));
}

TEST_F(Processes, SystemDirectoryReportsTheSizeItNeeds) {
    char16_t buffer[64];
    UINT needed = GetSystemDirectoryW(nullptr, 0);
    EXPECT_EQ(needed, 20u);
    EXPECT_EQ(GetSystemDirectoryW(buffer, needed), 19u);
    EXPECT_EQ(std::u16string(buffer), u"C:\\Windows\\System32");
    win32stub::testing::set_system_directory(u"");
    EXPECT_EQ(GetSystemDirectoryW(buffer, 64), 0u);
}

TEST_F(Stacktrace, OneFrameALineAndSwitchable) {
    std::string trace = win32stub::current_stacktrace(0, 64);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n');
    EXPECT_GT(std::count(trace.begin(), trace.end(), '\n'), 1);
    EXPECT_EQ(win32stub::current_stacktrace(0, 0), "");
    win32stub::testing::enable_stacktraces(false);
    EXPECT_EQ(win32stub::current_stacktrace(0, 64), "");
}
