// Test fixtures: the plug-in's resources registered as its module does when attached, the host's plug-in
// configuration folder on a temporary drive, the material library forgotten before and after each test, the log and
// message boxes captured; and a runner of the real Lua 5.1 interpreter.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/interface.h"
#include "host/scene.h"
#include "host/testing/reset.h"
#include "kx/utf8.h"
#include "log_capture.h"
#include "materials_list.h"
#include "pellmark_resources.h"
#include "plugin_instance.h"
#include "win32/testing/files.h"
#include "win32/testing/message_box.h"

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PellmarkTest : public LogCapture {
protected:
    void SetUp() override {
        LogCapture::SetUp();
        pluginInstance = testModule();
        registerPellmarkResources(pluginInstance);
        clearMaterialsList();
        hoststub::set_dir(APP_PLUGCFG_DIR, utf8_to_wide(config.path("cfg").c_str()));
    }
    void TearDown() override {
        clearMaterialsList();
        hoststub::testing::reset_host();
        forgetPellmarkResources(testModule());
        pluginInstance = nullptr;
        LogCapture::TearDown();
    }

    // A module handle of the test program's own.
    static HINSTANCE testModule() {
        static char module;
        return reinterpret_cast<HINSTANCE>(&module);
    }

    // Puts the test library (or the given text) in the configuration folder as "materials.lua".
    void useLibrary(const std::string& text = readFile(KX_TEST_DATA_DIR "/materials.lua")) {
        config.write("cfg\\materials.lua", text);
    }
    // The path by which the library is loaded.
    static std::string libraryPath() {
        return wide_to_utf8(GetCOREInterface()->GetDir(APP_PLUGCFG_DIR)) + "/materials.lua";
    }
    static std::vector<win32stub::testing::MessageBoxCall> boxes() {
        return win32stub::testing::take_message_boxes();
    }

    // Runs a script with the real lua5.1 (from the configuration folder) and returns what it printed.
    std::string runRealLua(const std::string& script) {
        config.write("check.lua", script);
        std::string output;
        const std::string command = std::string(KX_LUA51_PROGRAM) + " '" + config.posix("check.lua") + "' 2>&1";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
                output.append(buffer, n);
            pclose(pipe);
        }
        return output;
    }

    win32stub::testing::TempDrive config{'P'};
};
