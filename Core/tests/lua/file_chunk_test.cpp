/*
 * Tests luaL_loadfile on a plain state once kx_lua_open_chunk_functions has been applied, covering
 * text files under UTF-8 names, CRLF line ends, a leading '#' line, and precompiled chunks that
 * lua_dump produced in this process. Each case writes a file to the temporary drive T, and
 * run_file reports it as "status: value". The statuses are Lua 5.1's: 0 for success, 2 for a run
 * error, 3 for a syntax error, 6 for a file error. The second test checks that stock compiler
 * output, missing files and over-long names are refused, and that each failure leaves the stack at
 * its earlier height.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kxvfs/lua/kx_lua.h"
#include "win32/testing/files.h"

namespace {

class FileChunkTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        // Called after luaL_openlibs, so the chunk functions are installed last, once the standard
        // libraries are already open.
        kx_lua_open_chunk_functions(L);
    }
    void TearDown() override { lua_close(L); }

    // Loads and runs a file; its one result or the error, prefixed with the status.
    std::string run_file(const std::string& path) {
        int status = luaL_loadfile(L, path.c_str());
        if (status == 0)
            status = lua_pcall(L, 0, 1, 0);
        // On both paths exactly one value is on top: the single result or the error message. A nil
        // result or a non-string value prints as "nil".
        std::string out = std::to_string(status) + ": " + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil");
        lua_pop(L, 1);
        return out;
    }

    std::string dump(const char* source) {
        EXPECT_EQ(luaL_loadstring(L, source), 0);
        std::string out;
        // The writer appends each piece to the string passed as ud, and returns 0 so that dumping
        // goes on.
        lua_dump(L, [](lua_State*, const void* p, size_t n, void* ud) {
            static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
            return 0;
        }, &out);
        lua_pop(L, 1);
        return out;
    }

    lua_State* L = nullptr;
    win32stub::testing::TempDrive drive{'T'};
};

TEST_F(FileChunkTest, LoadsTextAndSystemLayoutChunksUnderUtf8Names) {
    // Dumped in this process, so the bytecode has the layout that this build loads.
    const std::string precompiled = dump("return 'precompiled'");
    struct Case {
        const char* name;
        std::string content;
        std::string result;
    };
    const Case cases[] = {
        {"plain.lua", "return 'plain'", "0: plain"},
        {"\xc3\xbc" "n\xc3\xaf" "c\xc3\xb6" "de \xe4\xb8\xad.lua", "return 'utf-8 name'", "0: utf-8 name"},
        {"crlf.lua", "local x = 'crlf'\r\nreturn x\r\n", "0: crlf"},
        {"shebang.lua", "#!/usr/bin/lua\nerror('second line')", "2: T:\\shebang.lua:2: second line"},
        {"compiled.out", precompiled, "0: precompiled"},
        {"shebang.out", "#!/usr/bin/lua\n" + precompiled, "0: precompiled"},
        {"empty.lua", "", "0: nil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // drive.write returns the file's path, which run_file then loads.
        EXPECT_EQ(run_file(drive.write(c.name, c.content)), c.result);
    }
    // luaL_dofile leaves the chunk's result on the stack for the next check.
    EXPECT_EQ(luaL_dofile(L, drive.path("plain.lua").c_str()), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "plain");
}

TEST_F(FileChunkTest, RefusesUnreadableNamesAndForeignChunks) {
    const std::string stock = drive.posix("stock.luac");
    // Runs the external luac5.1 through the shell, so the test needs that tool on the path.
    ASSERT_EQ(std::system(("echo \"return 1\" | luac5.1 -o '" + stock + "' -").c_str()), 0);
    // A 300-character name fails at open, and the file error message includes the whole name.
    const std::string long_name = "T:\\" + std::string(300, 'a') + ".lua";
    struct Case {
        std::string path;
        std::string result;
    };
    const Case cases[] = {
        {drive.path("stock.luac"), "3: T:\\stock.luac: bad header in precompiled chunk"},
        {drive.path("missing.lua"), "6: cannot open T:\\missing.lua: No such file or directory"},
        {long_name, "6: cannot open:utf2->wchar " + long_name + ": File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The top is recorded so the check below can prove that a failed load pushes exactly the
        // one value that run_file pops.
        int top = lua_gettop(L);
        EXPECT_EQ(run_file(c.path), c.result);
        EXPECT_EQ(lua_gettop(L), top);
    }
}

}  // namespace
