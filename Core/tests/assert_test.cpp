/*
 * Runs kxAssert's failure handler end to end against the win32 stub. A failure builds the
 * assertion window, and its scripted answer decides whether the program goes on, skips later
 * failures, breaks into or launches a debugger, or aborts. TearDown restores every switch the
 * tests touch, so each test starts from the defaults. Paths that end the process run inside
 * EXPECT_EXIT and are checked through SIGABRT and the child's error stream.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "kx/assert.h"
#include "kx/utf8.h"
#include "win32/dialogs.h"
#include "win32/window.h"
#include "win32/testing/debug.h"
#include "win32/testing/dialogs.h"
#include "win32/testing/processes.h"
#include "win32/stacktrace.h"
#include "win32/testing/stacktrace.h"

using win32stub::testing::DialogEvent;
namespace dialogs = win32stub::testing;

namespace {

class Assertion : public ::testing::Test {
protected:
    void SetUp() override { dialogs::reset_dialogs(); }
    void TearDown() override {
        dialogs::reset_dialogs();
        win32stub::testing::enable_stacktraces(true);
        win32stub::testing::set_debugger_present(false);
        win32stub::testing::script_launches({});
        win32stub::testing::take_launches();
        kxAssert::no_window = false;
        kxAssert::disabled = 0;
    }

    // The assertion windows shown so far (the hidden screen probes left out).
    static std::vector<dialogs::DialogRun> windows() {
        std::vector<dialogs::DialogRun> shown;
        for (auto& run : dialogs::dialog_runs())
            if (run.dialog.title == u"Assertion failed!")
                shown.push_back(run);
        return shown;
    }
    // The last item is the edit box that holds the text.
    static std::u16string text_of(const dialogs::DialogRun& run) { return run.dialog.items.back().text; }
    static bool has_control(const dialogs::DialogRun& run, int id) {
        for (const auto& c : run.controls)
            if (c.id == id)
                return true;
        return false;
    }
};

// At most 511 characters plus the terminator are read; longer text is cut.
std::u16string window_text(HWND window) {
    char16_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// The formatted message gives the window a Message part.
void fail_here(int value) {
    kxAssert::helpers::assertImpl("value > 1", kx::source_location_internal::current(), "value %d", value);
}
// Returns the stack it saw; not inlined and no tail call, so it has a frame of its own.
[[gnu::noinline]] std::string fail_and_trace() {
    std::string stack = win32stub::current_stacktrace(0, 65535);
    kxAssert::helpers::assertImpl("traced", kx::source_location_internal::current(), nullptr);
    // The empty asm statement sits between the assertion and the return, so the assertImpl call is
    // not the function's last act.
    asm volatile("");
    return stack;
}
// Only the skip-rule test fails here: the rule it adds stays for the rest of the process.
void fail_in_skipped_function(int value) {
    kxAssert::helpers::assertImpl("value > 1", kx::source_location_internal::current(), "value %d", value);
}
void fail_elsewhere() {
    kxAssert::helpers::assertImpl("x", kx::source_location_internal::current(), nullptr);
}

}  // namespace

TEST_F(Assertion, TextNamesConditionMessageAndStack) {
    fail_here(5);
    auto shown = windows();
    ASSERT_EQ(shown.size(), 1u);
    std::u16string text = text_of(shown[0]);
    // The text must begin with the release-build notice and the condition; rfind from position 0
    // serves as a prefix test.
    EXPECT_EQ(text.rfind(u"Assert notifications in Release build can be disabled by setting config variable "
                         u"\"disableReleaseAssertNotifications\" to true.\r\n\r\nAssertion failed!\r\n\r\n"
                         u"Condition: \"value > 1\"\r\n\r\nFile: \"",
                         0),
              0u);
    EXPECT_NE(text.find(u"\r\n\r\nMessage:\r\n\"value 5\""), std::u16string::npos);
    EXPECT_NE(text.find(u"\r\n\r\nCallstack:\r\n"), std::u16string::npos);
    EXPECT_TRUE(has_control(shown[0], 1003));
    EXPECT_TRUE(has_control(shown[0], 1004));
    EXPECT_EQ(shown[0].result, IDIGNORE);  // unscripted
}

TEST_F(Assertion, WithoutMessageOrStackOnlyLineAndFunctionBoxes) {
    win32stub::testing::enable_stacktraces(false);
    fail_elsewhere();
    auto shown = windows();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(has_control(shown[0], 1001));
    EXPECT_TRUE(has_control(shown[0], 1002));
    EXPECT_FALSE(has_control(shown[0], 1003));
    EXPECT_FALSE(has_control(shown[0], 1004));
    EXPECT_EQ(text_of(shown[0]).find(u"Callstack:"), std::u16string::npos);
}

TEST_F(Assertion, IgnoreWithFunctionTickedSkipsTheFunctionFromThenOn) {
    // Ticking the function box before Ignore adds a rule that skips later failures in that
    // function.
    dialogs::queue_dialog_script({DialogEvent::tick(1002), DialogEvent::click(IDIGNORE)});
    fail_in_skipped_function(1);
    fail_in_skipped_function(2);  // same function, other message: skipped
    fail_elsewhere();
    // The first failure and fail_elsewhere each show a window; the second call in the skipped
    // function shows none.
    EXPECT_EQ(windows().size(), 2u);
}

TEST_F(Assertion, IgnoreWithNothingTickedSkipsNothing) {
    fail_here(1);
    // Nothing is ticked, so the same failure twice shows two windows.
    fail_here(1);
    EXPECT_EQ(windows().size(), 2u);
}

TEST_F(Assertion, RetryWithADebuggerBreaksAndGoesOn) {
    win32stub::testing::set_debugger_present(true);
    unsigned before = win32stub::testing::debug_break_count();
    dialogs::queue_dialog_script({DialogEvent::click(IDRETRY)});
    // With a debugger present, Retry breaks in place and launches nothing.
    fail_elsewhere();
    EXPECT_EQ(win32stub::testing::debug_break_count(), before + 1);
    EXPECT_TRUE(win32stub::testing::take_launches().empty());
}

TEST_F(Assertion, RetryLaunchesTheJustInTimeDebugger) {
    win32stub::testing::set_debugger_present(false);
    // Without a debugger, Retry launches vsjitdebugger with -p and then breaks.
    win32stub::testing::script_launches({{true, 0x400B0, true}});
    unsigned before = win32stub::testing::debug_break_count();
    dialogs::queue_dialog_script({DialogEvent::click(IDRETRY)});
    fail_elsewhere();
    auto launches = win32stub::testing::take_launches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].rfind(u"C:\\Windows\\System32\\vsjitdebugger.exe -p ", 0), 0u);
    EXPECT_EQ(win32stub::testing::debug_break_count(), before + 1);
}

TEST_F(Assertion, FailedDebuggerLaunchShowsWhyAndStops) {
    // The child tells what the window shows on its error stream before it stops.
    auto print_window = [](HWND window) {
        std::string shown = wide_to_utf8(window_text(window).c_str()) + "|";
        EnumChildWindows(
            window,
            [](HWND control, LPARAM out) {
                *reinterpret_cast<std::string*>(out) += wide_to_utf8(window_text(control).c_str()) + "|";
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&shown));
        std::fprintf(stderr, "window: %s\n", shown.c_str());
    };
    // In the child, the first script answers Retry, and the second prints the error window's title
    // and controls before clicking Ok. With no scripted launch the launch fails, and the process
    // then aborts.
    EXPECT_EXIT(
        {
            win32stub::testing::set_debugger_present(false);
            dialogs::queue_dialog_script({DialogEvent::click(IDRETRY)});
            dialogs::queue_dialog_script({DialogEvent::inspect(print_window), DialogEvent::click(IDOK)});
            fail_elsewhere();
        },
        testing::KilledBySignal(SIGABRT),
        "window: Debug break failed!\\|&Ok\\|Failed to launch debugger. Maybe, vsjitdebugger.exe is missing from "
        "system folder.\\|\n");
}

TEST_F(Assertion, AbortStopsTheProcess) {
    EXPECT_EXIT(
        {
            dialogs::queue_dialog_script({DialogEvent::click(IDABORT)});
            fail_elsewhere();
        },
        testing::KilledBySignal(SIGABRT), "");
}

// With no_window set, the text goes to the error stream with plain LF line ends, and the process
// aborts.
TEST_F(Assertion, NoWindowSwitchPrintsTheTextAndStops) {
    EXPECT_EXIT(
        {
            kxAssert::no_window = true;
            fail_here(3);
        },
        testing::KilledBySignal(SIGABRT),
        "^Assertion failed!\n\nCondition: \"value > 1\"\n\nFile: .*\n\nMessage:\n\"value 3\"\n\nCallstack:\n");
}

TEST_F(Assertion, DisabledSwitchShowsNothing) {
    // A nonzero disabled shows no window; setting it back to 0 brings windows back.
    kxAssert::disabled = 1;
    fail_elsewhere();
    EXPECT_TRUE(windows().empty());
    kxAssert::disabled = 0;
    fail_elsewhere();
    EXPECT_EQ(windows().size(), 1u);
}

// The window's call stack and one taken by the failing function itself share every frame below that function.
TEST_F(Assertion, CallStackStartsAtTheFunctionThatFailed) {
    std::string own_stack = fail_and_trace();
    auto shown = windows();
    ASSERT_EQ(shown.size(), 1u);
    std::string text = wide_to_utf8(text_of(shown[0]).c_str());
    std::size_t stack = text.find("Callstack:\r\n");
    ASSERT_NE(stack, std::string::npos);
    std::string shown_stack;
    // The 12 characters skipped are the marker itself, and dropping CRs makes the shown stack
    // match the trace's LF lines.
    for (char c : text.substr(stack + 12))
        if (c != '\r')
            shown_stack += c;
    // Drops each trace's first line, where the two places they were taken differ.
    auto below_first_frame = [](const std::string& trace) { return trace.substr(trace.find('\n') + 1); };
    EXPECT_EQ(below_first_frame(shown_stack), below_first_frame(own_stack)) << shown_stack << "\n" << own_stack;
}
