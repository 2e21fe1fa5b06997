/*
 * Checks how require and package.loadlib find and load C modules through package.cpath in the
 * fixture's folder, and the error texts they give when a search or load fails. SetUp puts three
 * files in the folder that the tests depend on by name. lua-sample.dll matches the "lua-?"
 * template for 'sample'. other.dll holds the same module under a name it has no entry point for.
 * text.dll is not a module at all. Several expected messages carry the system's own wording,
 * including a literal %1 and a trailing CRLF.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lua_fixture.h"

namespace {

// C modules are found through package.cpath (by default ".\lua-?.dll;.\?.dll;..." in the current folder) and
// loaded with the platform's module loader.
class CModules : public LuaFolderFixture {
protected:
    void SetUp() override {
        LuaFolderFixture::SetUp();
        // The copy matches the first cpath template for the name 'sample'.
        std::filesystem::copy_file(KX_TEST_LUA_MODULE, here.posix("lua-sample.dll"));
        // Same binary under a name whose own entry point it lacks, so require('other') fails at
        // the symbol while loadlib can still reach the entry points it does have.
        std::filesystem::copy_file(KX_TEST_LUA_MODULE, here.posix("other.dll"));
        // A .dll name over bytes that are not a module, so the system refuses to load it.
        here.write("text.dll", "not a module");
    }
};

TEST_F(CModules, RequireLoadsModulesAndSubmodules) {
    EXPECT_EQ(run("return require('sample').answer"), "42");
    EXPECT_EQ(run("return require('sample.sub')"), "submodule");  // from the root's file
    // The key is "LOADLIB: " plus the path, with backslashes escaped once for C++ and once for the
    // Lua literal.
    EXPECT_EQ(run("return type(debug.getregistry()['LOADLIB: .\\\\lua-sample.dll'])"), "userdata");
    // Emptying package.path and pinning cpath makes the expected not-found listing below exact.
    run("package.path = '' package.cpath = '.\\\\lua-?.dll;.\\\\?.dll'");
    EXPECT_EQ(run("return pcall(require, 'sample.missing')"),
              "false|module 'sample.missing' not found:"
              "\n\tno field package.preload['sample.missing']"
              "\n\tno file '.\\lua-sample\\missing.dll'"
              "\n\tno file '.\\sample\\missing.dll'"
              "\n\tno module 'sample.missing' in file '.\\lua-sample.dll'");
}

TEST_F(CModules, FailuresCarryTheSystemsTexts) {
    run("package.path = '' package.cpath = '.\\\\?.dll'");
    EXPECT_EQ(run("return pcall(require, 'text')"),
              "false|error loading module 'text' from file '.\\text.dll':"
              "\n\t%1 is not a valid Win32 application.\r\n");
    EXPECT_EQ(run("return pcall(require, 'other')"),
              "false|error loading module 'other' from file '.\\other.dll':"
              "\n\tThe specified procedure could not be found.\r\n");
    // No text\inner.dll exists, so the searcher falls back to the root's file, text.dll. Its load
    // failure is reported instead of "not found".
    EXPECT_EQ(run("return pcall(require, 'text.inner')"),
              "false|error loading module 'text.inner' from file '.\\text.dll':"
              "\n\t%1 is not a valid Win32 application.\r\n");
    // A candidate whose name does not convert counts as not found.
    std::string long_name(300, 'x');
    EXPECT_EQ(run("return pcall(require, '" + long_name + "')"),
              "false|module '" + long_name + "' not found:\n\tno field package.preload['" + long_name +
                  "']\n\tno file '.\\" + long_name + ".dll'");
    EXPECT_EQ(run("package.cpath = nil return pcall(require, 'nothing')"),
              "false|'package.cpath' must be a string");
}

TEST_F(CModules, LoadlibGivesTheFunctionOrWhyNot) {
    EXPECT_EQ(run("return package.loadlib('other.dll', 'luaopen_sample_sub')()"), "submodule");
    EXPECT_EQ(run("return package.loadlib('H:\\\\other.dll', 'luaopen_sample')().answer"), "42");
    // On failure loadlib returns nil, the system's text, and "open" when the file cannot be loaded
    // or "init" when the symbol is missing.
    EXPECT_EQ(run("return package.loadlib('missing.dll', 'f')"),
              "nil|The specified module could not be found.\r\n|open");
    EXPECT_EQ(run("return package.loadlib('other.dll', 'luaopen_none')"),
              "nil|The specified procedure could not be found.\r\n|init");
    EXPECT_EQ(run("return package.loadlib(string.rep('x', 300), 'f')"),
              "nil|The data area passed to a system call is too small.\r\n|open");
}

}  // namespace
