#include <gtest/gtest.h>

#include <string>

#include "kx/assert.h"
#include "kx/utf8.h"
#include "win32/dialogs.h"
#include "win32/testing/debug.h"
#include "win32/testing/dialogs.h"
#include "win32/testing/processes.h"
#include "win32/testing/stacktrace.h"

using win32stub::testing::DialogEvent;
namespace dialogs = win32stub::testing;

namespace {

class Assertion : public ::testing::Test {
protected:
    void SetUp() override { dialogs::reset_dialogs(); }

    // The assertion windows shown so far (the hidden screen probes left out).
    static std::vector<dialogs::DialogRun> windows() {
        std::vector<dialogs::DialogRun> shown;
        for (auto& run : dialogs::dialog_runs())
            if (run.dialog.title == u"Assertion failed!")
                shown.push_back(run);
        return shown;
    }
    static std::u16string text_of(const dialogs::DialogRun& run) { return run.dialog.items.back().text; }
    static bool has_control(const dialogs::DialogRun& run, int id) {
        for (const auto& c : run.controls)
            if (c.id == id)
                return true;
        return false;
    }
};

void fail_here(int value) {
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
    dialogs::queue_dialog_script({DialogEvent::tick(1002), DialogEvent::click(IDIGNORE)});
    fail_here(1);
    fail_here(2);  // same function, other message: skipped
    fail_elsewhere();
    EXPECT_EQ(windows().size(), 2u);
}

TEST_F(Assertion, IgnoreWithNothingTickedSkipsNothing) {
    fail_here(1);
    fail_here(1);
    EXPECT_EQ(windows().size(), 2u);
}

TEST_F(Assertion, RetryWithADebuggerBreaksAndGoesOn) {
    win32stub::testing::set_debugger_present(true);
    unsigned before = win32stub::testing::debug_break_count();
    dialogs::queue_dialog_script({DialogEvent::click(IDRETRY)});
    fail_elsewhere();
    EXPECT_EQ(win32stub::testing::debug_break_count(), before + 1);
    EXPECT_TRUE(win32stub::testing::take_launches().empty());
}

TEST_F(Assertion, RetryLaunchesTheJustInTimeDebugger) {
    win32stub::testing::set_debugger_present(false);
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
    EXPECT_DEATH(
        {
            win32stub::testing::set_debugger_present(false);
            dialogs::queue_dialog_script({DialogEvent::click(IDRETRY)});
            fail_elsewhere();
        },
        "");
}

TEST_F(Assertion, AbortStopsTheProcess) {
    EXPECT_DEATH(
        {
            dialogs::queue_dialog_script({DialogEvent::click(IDABORT)});
            fail_elsewhere();
        },
        "");
}
