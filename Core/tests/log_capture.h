// Test fixture: the log's output captured (never coloured), its clock fake (starting at 0) and the test thread
// named "main", so lines can be compared byte for byte. Must be set up before the first message of the process.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "win32/testing/console.h"
#include "win32/testing/debug.h"
#include "win32/testing/message_box.h"
#include "win32/testing/time.h"
#include "win32/threads.h"

class LogCapture : public ::testing::Test {
protected:
    void SetUp() override {
        win32stub::testing::use_fake_clock(1'000'000);
        win32stub::testing::capture_console_output(true);
        win32stub::testing::set_console_is_terminal(0);
        win32stub::testing::capture_debug_output(true);
        SetThreadDescription(GetCurrentThread(), u"main");
    }
    void TearDown() override {
        win32stub::testing::capture_console_output(false);
        win32stub::testing::capture_debug_output(false);
    }

    static void advance_seconds(double seconds) {
        win32stub::testing::advance_fake_clock(static_cast<LONGLONG>(seconds * 10'000'000));
    }
    static std::string console() { return win32stub::testing::take_console_output(); }
    static std::u16string debugger() { return win32stub::testing::take_debug_output(); }
};
