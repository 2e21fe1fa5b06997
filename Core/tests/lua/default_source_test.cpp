/*
 * Tests Lua script loading when the state has no chunk source of its own, so loadfile, dofile and
 * require read real files through the file layer. The fixtures supply the state, the folders here
 * and outside, a run helper that joins a script's results with '|', and log() for captured log
 * lines. One test checks LuaBufferReader on its own. ExporterSequence drives a named state by
 * hand: it loads an auxiliary script with lua_loadfile, then runs property texts one after another
 * in that same state, so globals persist between them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "kx/buffer.h"
#include "kxvfs/lua/vfs_source.h"
#include "lua_fixture.h"
#include "win32/testing/files.h"

namespace {

// A state without a source of its own: scripts come from files through the file layer.
class DefaultSource : public LuaFolderFixture {
protected:
    void SetUp() override {
        // The base SetUp must run first, because it creates L, which the next steps write into.
        LuaFolderFixture::SetUp();
        // Storing nil under lua_source_key replaces whatever the base setup stored there;
        // lua_rawset writes the key directly, without metamethods.
        lua_pushstring(L, lua_source_key);
        lua_pushnil(L);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
};

TEST_F(DefaultSource, LoadfileAndDofileReadRealFiles) {
    here.write("lib.lua", "return 'here', ...");
    outside.write("scripts\\far.lua", "return 1");
    here.write("empty.lua", "");
    here.write("bad.lua", "return +");
    // The extra argument reaches the chunk as ..., so 'x' follows 'here' in the joined result.
    EXPECT_EQ(run("return loadfile('lib.lua')('x')"), "here|x");
    // In the Lua source the doubled backslash becomes a single one, so this is the absolute path
    // H:\lib.lua to the same file.
    EXPECT_EQ(run("return dofile('H:\\\\lib.lua')"), "here");
    EXPECT_EQ(run("return dofile('./LIB.lua')"), "here");  // case-blind like the platform
    // An empty file is a valid chunk that returns no values, so the count is 0.
    EXPECT_EQ(run("return select('#', dofile('empty.lua'))"), "0");
    // Failures follow loadfile's convention of returning nil and a message; they do not raise.
    EXPECT_EQ(run("return loadfile('missing.lua')"), "nil|no file 'missing.lua'");
    EXPECT_EQ(run("return loadfile('O:\\\\scripts')"), "nil|no file 'O:\\scripts'");  // a folder is no chunk
    // The chunk name takes the [string "path"] form, which is why syntax errors quote the path
    // that way.
    EXPECT_EQ(run("return loadfile('bad.lua')"), "nil|[string \"bad.lua\"]:1: unexpected symbol near '+'");
    // Nothing is mounted, so a path into the virtual file system finds nothing.
    EXPECT_EQ(run("return loadfile('/lib.lua')"), "nil|no file '/lib.lua'");
    EXPECT_EQ(log(), "");  // a missing script is the caller's to report
}

TEST_F(DefaultSource, RequireFindsModulesInTheCurrentFolder) {
    here.write("a\\b.lua", "return { name = ... }");
    here.write("\xc3\xa4pfel.lua", "return 'utf-8 name'");
    here.write("broken.lua", "x = = 1");
    // require hands the module name to the chunk as ..., and the dot in a.b selects the folder a.
    EXPECT_EQ(run("return require('a.b').name"), "a.b");
    EXPECT_EQ(run("return require('\xc3\xa4pfel')"), "utf-8 name");
    EXPECT_EQ(run("return loadfile('\xc3\xa4pfel.lua')()"), "utf-8 name");
    EXPECT_EQ(run("return pcall(require, 'broken')"),
              "false|error loading module 'broken' from file '.\\broken.lua':\n"
              "\t[string \".\\broken.lua\"]:1: unexpected symbol near '='");
    // safe_require yields nil for a module it cannot find, where require would raise.
    EXPECT_EQ(run("return safe_require('nowhere')"), "nil");
}

TEST_F(DefaultSource, PrecompiledFilesLoadInTheSystemLayoutOnly) {
    ASSERT_EQ(luaL_loadstring(L, "return string.dump(function(a) return 'ab' .. a end)"), 0);
    ASSERT_EQ(kx_lua_pcall(L, 0, 1, 0), 0);
    size_t size = 0;
    const char* dumped = lua_tolstring(L, -1, &size);
    // The dump holds binary bytes, so it is written in binary mode with the exact length that
    // lua_tolstring reported.
    std::ofstream(here.posix("dumped.luac"), std::ios::binary).write(dumped, static_cast<std::streamsize>(size));
    lua_pop(L, 1);
    EXPECT_EQ(run("return loadfile('dumped.luac')('c')"), "abc");
    // The stock compiler writes 8-byte string sizes.
    std::string stock = here.posix("stock.luac");
    // Runs the external luac5.1 through the shell, so the test needs that compiler on the path.
    ASSERT_EQ(std::system(("echo \"return 1\" | luac5.1 -o '" + stock + "' -").c_str()), 0);
    EXPECT_EQ(run("return loadfile('stock.luac')"), "nil|stock.luac: bad header in precompiled chunk");
}

TEST(LuaBufferReader, HandsTheWholeBufferOnceWithoutCopying) {
    kx::BufferPtr buffer = kx::MemBuffer::create(5);
    kxvfs::LuaBufferReader reader(buffer);
    size_t size = 0;
    EXPECT_FALSE(reader.failed());
    // The first read returns the buffer's own data pointer and its full size; the second returns
    // nullptr, which ends the chunk for the Lua loader.
    EXPECT_EQ(reader.read(nullptr, &size), reinterpret_cast<const char*>(buffer->data()));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(reader.read(nullptr, &size), nullptr);
    // The count of 2 means the reader holds a reference of its own next to the test's.
    EXPECT_EQ(buffer->ref_count(), 2u);

    kxvfs::LuaBufferReader none(nullptr);
    // Built from a null buffer, the reader reports failure and ends the stream on the first read.
    EXPECT_TRUE(none.failed());
    EXPECT_EQ(none.read(nullptr, &size), nullptr);
}

// The exporter's use: one named state, its auxiliary functions from the plug-in configuration folder, then each
// node's property text run in the same state.
class ExporterSequence : public LuaLogCapture {
protected:
    void TearDown() override {
        // L is still null if a test failed before creating the state.
        if (L)
            kx_lua_close(L);
        LuaLogCapture::TearDown();
    }
    // luaL_loadstring then kx_lua_pcall; the error text (left on the stack by a failure) or "".
    std::string run_property(const char* text) {
        int status = luaL_loadstring(L, text);
        if (status == 0)
            status = kx_lua_pcall(L, 0, LUA_MULTRET, 0);
        // The message is read before lua_settop(L, 0) empties the stack, so each property text
        // starts from an empty stack.
        std::string error = status != 0 ? lua_tostring(L, -1) : "";
        lua_settop(L, 0);
        return error;
    }

    win32stub::testing::TempDrive config{'P'};
    lua_State* L = nullptr;
};

TEST_F(ExporterSequence, AuxiliaryScriptThenPropertyTexts) {
    std::string aux = config.write("plugcfg\\aux_func.lua",
                                   "function lod(distance) return { distance = distance * 2 } end\n"
                                   "print('aux loaded')\n");
    // The name given here shows up as the module of the state's log lines, as the print check
    // below confirms.
    L = kx_lua_newstate("ParamsLuaWrapper::operator ()");
    kx_lua_openlibs(L);
    ASSERT_EQ(lua_loadfile(L, aux.c_str()), 0);
    ASSERT_EQ(kx_lua_pcall(L, 0, LUA_MULTRET, 0), 0);
    // The script returns nothing, so LUA_MULTRET leaves the stack empty.
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(log(), line("DEBUG  ", "ParamsLuaWrapper::operator ()", "aux loaded"));

    // Globals persist across texts: node, set here, is read by the next property.
    EXPECT_EQ(run_property("node = lod(21)"), "");
    EXPECT_EQ(run_property("assert(node.distance == 42) type = 'mesh'"), "");
    lua_getglobal(L, "type");
    EXPECT_STREQ(lua_tostring(L, -1), "mesh");
    lua_pop(L, 1);
    // Syntax errors and runtime errors both come back as their message, with the text itself as
    // the chunk name.
    EXPECT_EQ(run_property("lod = = 1"), "[string \"lod = = 1\"]:1: unexpected symbol near '='");
    EXPECT_EQ(run_property("missing()"), "[string \"missing()\"]:1: attempt to call global 'missing' (a nil value)");
    EXPECT_EQ(run_property("x = lod(1).distance"), "");  // an error leaves the state usable
}

TEST_F(ExporterSequence, AuxiliaryScriptFailuresLeaveTheirTextOnTheStack) {
    L = kx_lua_newstate("ParamsLuaWrapper::operator ()");
    kx_lua_openlibs(L);
    std::string missing = config.path("plugcfg\\aux_func.lua");
    // A missing file yields LUA_ERRFILE, and the message is left on the stack.
    EXPECT_EQ(lua_loadfile(L, missing.c_str()), LUA_ERRFILE);
    EXPECT_EQ(std::string(lua_tostring(L, -1)), "no file '" + missing + "'");
    lua_settop(L, 0);

    std::string failing = config.write("plugcfg\\aux_func.lua", "error('bad aux')");
    ASSERT_EQ(lua_loadfile(L, failing.c_str()), 0);
    // A load that succeeds but raises at run time yields LUA_ERRRUN, with the error text left on
    // the stack.
    EXPECT_EQ(kx_lua_pcall(L, 0, LUA_MULTRET, 0), LUA_ERRRUN);
    EXPECT_EQ(std::string(lua_tostring(L, -1)), "[string \"" + failing + "\"]:1: bad aux");
}

}  // namespace
