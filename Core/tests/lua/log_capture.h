// Test fixture: the core's log capture, with helpers to compare whole lines (clock at 0, thread "main").
#pragma once

#include <cstdio>
#include <string>

#include "../log_capture.h"
#include "win32/testing/time.h"

// Gives back the real clock and terminal test afterwards, so the tests that follow time real work.
class LuaLogCapture : public LogCapture {
protected:
    void TearDown() override {
        LogCapture::TearDown();
        win32stub::testing::use_real_clock();
        win32stub::testing::set_console_is_terminal(-1);
    }

    static std::string log() { return console(); }
    static std::string line(const char* level, const char* module, const std::string& text) {
        return std::string("1970-01-01 00:00:00.000 ") + level + " " + module + " (main): " + text + "\n";
    }
    static std::string pointer(const void* p) {
        char text[32];
        std::snprintf(text, sizeof text, "%p", p);
        return text;
    }
};
