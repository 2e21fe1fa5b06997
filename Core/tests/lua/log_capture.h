// Test fixture: the core's log capture, with helpers to compare whole lines (clock at 0, thread "main").
#pragma once

#include <cstdio>
#include <string>

#include "../log_capture.h"

class LuaLogCapture : public LogCapture {
protected:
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
