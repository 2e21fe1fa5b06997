// Test fixture: the log's lines captured (clock at 0, thread "main") so they can be compared whole.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kx_log/log.h"

class LogCapture : public ::testing::Test {
protected:
    void SetUp() override { zz_stub_log().clear(); }
    static std::string log() {
        std::string text = zz_stub_log();
        zz_stub_log().clear();
        return text;
    }
    static std::string line(const char* level, const char* module, const std::string& text) {
        return std::string("1970-01-01 00:00:00.000 ") + level + " " + module + " (main): " + text + "\n";
    }
    static std::string pointer(const void* p) {
        char text[32];
        std::snprintf(text, sizeof text, "%p", p);
        return text;
    }
};
