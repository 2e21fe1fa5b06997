// Test fixture: the log's output captured (never coloured, see below), its clock reading 0 at the start of each test and
// moving only when told, its configuration at the defaults and no message box pending, so lines can be compared
// byte for byte. Everything is put back afterwards. The test thread is named "main" before the first message.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kx/clock.h"
#include "kx/memory.h"
#include "kx_log/config.h"
#include "win32/testing/console.h"
#include "win32/testing/debug.h"
#include "win32/testing/message_box.h"
#include "win32/testing/time.h"
#include "win32/threads.h"

// The log names a thread and looks at the console once, on the first message: before it, the main thread is
// named and the console is no terminal, even when the tests run at one.
inline const bool log_capture_started = [] {
    SetThreadDescription(GetCurrentThread(), u"main");
    win32stub::testing::set_console_is_terminal(0);
    return true;
}();

// The configuration this system runs with.
inline void restore_log_config() {
    KxLogConfig& config = kx_log_config();
    config.alert_callback = kx_log_alert_box;
    config.alerts_disabled = 0;
    config.base_time = 0;
    config.extra_field = nullptr;
    config.initialised = false;
    config.writer_running = false;
    config.synchronous = false;
    config.all_reliable = false;
    config.debugger_only = false;
    config.debug_enabled = false;
    config.trace_enabled = false;
}

class LogCapture : public ::testing::Test {
protected:
    void SetUp() override {
        // The core clock started at some tick of the process; the fake counter is set to it.
        win32stub::testing::use_fake_clock(0);
        win32stub::testing::use_fake_clock(-kx_clock_ticks());
        win32stub::testing::capture_console_output(true);
        win32stub::testing::capture_debug_output(true);
        console();
        debugger();
        forget_message_boxes();
        restore_log_config();
    }
    void TearDown() override {
        console();
        debugger();
        win32stub::testing::capture_console_output(false);
        win32stub::testing::capture_debug_output(false);
        win32stub::testing::use_real_clock();
        forget_message_boxes();
        restore_log_config();
    }

    static void advance_seconds(double seconds) {
        win32stub::testing::advance_fake_clock(static_cast<LONGLONG>(seconds * 10'000'000));
    }
    static std::string console() { return win32stub::testing::take_console_output(); }
    static std::u16string debugger() { return win32stub::testing::take_debug_output(); }
    static void forget_message_boxes() {
        win32stub::testing::script_message_box_answers({});
        win32stub::testing::take_message_boxes();
    }
};

// The log captured, and the next out-of-memory report the first of the process, as it is again afterwards.
class OutOfMemoryCapture : public LogCapture {
protected:
    void SetUp() override {
        LogCapture::SetUp();
        kx_out_of_memory_rearm();
    }
    void TearDown() override {
        kx_out_of_memory_rearm();
        LogCapture::TearDown();
    }
};
