#include <gtest/gtest.h>

#include <string>

#include "win32.h"
#include "win32/testing/console.h"
#include "win32/testing/debug.h"

namespace {

class Debugger : public ::testing::Test {
protected:
    void TearDown() override {
        win32stub::testing::set_debugger_present(false);
        win32stub::testing::capture_debug_output(false);
        win32stub::testing::take_debug_output();
    }
};

class Console : public ::testing::Test {
protected:
    void TearDown() override {
        win32stub::testing::capture_console_output(false);
        win32stub::testing::take_console_output();
        win32stub::testing::set_console_is_terminal(-1);
    }
};

}  // namespace

TEST_F(Debugger, AbsentByDefaultAndSettable) {
    EXPECT_FALSE(IsDebuggerPresent());
    win32stub::testing::set_debugger_present(true);
    EXPECT_TRUE(IsDebuggerPresent());
}

TEST_F(Debugger, BreaksAreCountedWithoutATracer) {
    const unsigned before = win32stub::testing::debug_break_count();
    DebugBreak();
    DebugBreak();
    EXPECT_EQ(win32stub::testing::debug_break_count() - before, 2u);
}

TEST_F(Debugger, OutputIsKeptOnlyWhileCaptured) {
    OutputDebugStringW(u"before\n");
    win32stub::testing::capture_debug_output(true);
    OutputDebugStringW(u"caf\u00e9 ");
    OutputDebugStringW(nullptr);
    OutputDebugStringW(u"\U0001F600\n");
    EXPECT_EQ(win32stub::testing::take_debug_output(), u"caf\u00e9 \U0001F600\n");
    EXPECT_EQ(win32stub::testing::take_debug_output(), u"");
}

TEST_F(Console, RedirectedErrorStreamIsNoConsoleAndTakesWriteFile) {
    win32stub::testing::set_console_is_terminal(0);
    win32stub::testing::capture_console_output(true);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    ASSERT_NE(err, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetStdHandle(STD_ERROR_HANDLE), err);

    DWORD mode = 0;
    EXPECT_FALSE(GetConsoleMode(err, &mode));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetConsoleTextAttribute(err, 12));
    EXPECT_FALSE(WriteConsoleA(err, "x", 1, nullptr, nullptr));

    DWORD written = 0;
    EXPECT_TRUE(WriteFile(err, "line\n", 5, &written, nullptr));
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(win32stub::testing::take_console_output(), "line\n");
}

TEST_F(Console, OnATerminalAttributesBecomeAnsiColours) {
    win32stub::testing::set_console_is_terminal(1);
    win32stub::testing::capture_console_output(true);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    EXPECT_TRUE(GetConsoleMode(err, &mode));

    struct Case {
        WORD attribute;
        const char* sequence;
    };
    const Case cases[] = {
        {FOREGROUND_RED | FOREGROUND_BLUE, "\x1b[35m"},
        {FOREGROUND_RED | FOREGROUND_INTENSITY, "\x1b[91m"},
        {FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY, "\x1b[93m"},
        {FOREGROUND_GREEN, "\x1b[32m"},
        {FOREGROUND_BLUE | FOREGROUND_INTENSITY, "\x1b[94m"},
        {15, "\x1b[97m"},
        {7, "\x1b[0m"},
        {0x70 | 7, "\x1b[0m"},  // background bits are not shown
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(SetConsoleTextAttribute(err, c.attribute));
        EXPECT_EQ(win32stub::testing::take_console_output(), c.sequence) << c.attribute;
    }
    DWORD written = 0;
    EXPECT_TRUE(WriteConsoleA(err, "text", 4, &written, nullptr));
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(win32stub::testing::take_console_output(), "text");
}

TEST_F(Console, WritesReachFileDescriptor2WhenNotCaptured) {
    ::testing::internal::CaptureStderr();
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    EXPECT_FALSE(GetConsoleMode(err, &mode));  // fd 2 is a file now
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(err, "to fd 2\n", 8, &written, nullptr));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to fd 2\n");
}

TEST_F(Console, WriteFileRefusesOverlappedStreamsAndHandlesThatCannotBeWritten) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD written = 7;
    EXPECT_FALSE(WriteFile(event, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(written, 0u);
    OVERLAPPED at{};
    EXPECT_FALSE(WriteFile(GetStdHandle(STD_ERROR_HANDLE), "x", 1, &written, &at));
    EXPECT_FALSE(WriteFile(nullptr, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(event);
}
