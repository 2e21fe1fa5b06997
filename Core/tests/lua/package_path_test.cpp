/*
 * Tests the default `package.path` and `package.cpath` of a new state. It also checks how
 * `LUA_PATH` and `LUA_CPATH` change them. The expected texts are built from the folder of the
 * running program.
 */
#include <gtest/gtest.h>

#include <string>

#include "lua_fixture.h"
#include "win32/environment.h"
#include "win32/modules.h"
#include "win32/text.h"

namespace {

std::string program_folder() {
    WCHAR path[MAX_PATH + 1];
    // A null module gives the path of the running program. Cutting at the last backslash leaves
    // its folder, which is then converted to UTF-8.
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    std::u16string wide(path, length);
    wide.erase(wide.rfind(u'\\'));
    char text[4 * MAX_PATH];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text, sizeof text, nullptr, nullptr);
    return std::string(text, static_cast<size_t>(bytes));
}

using PackagePath = LuaFixture;

TEST_F(PackagePath, DefaultsNameTheProgramsFolder) {
    const std::string dir = program_folder();
    ASSERT_EQ(dir.substr(1, 2), ":\\");
    // The order is the current folder, then the program's "lua" subfolder, then the program folder
    // itself.
    EXPECT_EQ(run("return package.path"),
              ".\\?.lua;" + dir + "\\lua\\?.lua;" + dir + "\\lua\\?\\init.lua;" + dir + "\\?.lua;" + dir + "\\?\\init.lua");
    EXPECT_EQ(run("return package.cpath"), ".\\lua-?.dll;.\\?.dll;" + dir + "\\lua-?.dll;" + dir + "\\?.dll;");
}

TEST_F(PackagePath, EnvironmentReplacesTheDefaultsAndDoubleSemicolonBringsThemBack) {
    // ";;" marks where the default path goes, and "!" stands for the program folder.
    ASSERT_TRUE(SetEnvironmentVariableW(u"LUA_PATH", u"mine\\?.lua;;!\\extra\\?.lua"));
    ASSERT_TRUE(SetEnvironmentVariableW(u"LUA_CPATH", u"only\\?.dll"));
    lua_State* other = kx_lua_newstate("env");
    kx_lua_openlibs(other);
    // The variables are read when the state's libraries open. Clearing them straight away keeps
    // the defaults for the states of later tests.
    SetEnvironmentVariableW(u"LUA_PATH", nullptr);
    SetEnvironmentVariableW(u"LUA_CPATH", nullptr);
    const std::string dir = program_folder();
    lua_getglobal(other, "package");
    lua_getfield(other, -1, "path");
    EXPECT_EQ(std::string(lua_tostring(other, -1)),
              "mine\\?.lua;.\\?.lua;" + dir + "\\lua\\?.lua;" + dir + "\\lua\\?\\init.lua;" + dir + "\\?.lua;" + dir +
                  "\\?\\init.lua;" + dir + "\\extra\\?.lua");
    lua_getfield(other, -2, "cpath");
    // `LUA_CPATH` has no ";;", so it replaces the default completely.
    EXPECT_STREQ(lua_tostring(other, -1), "only\\?.dll");
    kx_lua_close(other);
}

}  // namespace
