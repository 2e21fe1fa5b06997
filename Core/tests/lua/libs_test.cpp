/*
 * Tests a fixture state named "test": its globals, its library list and opening order, and print
 * and log, which go to the log under the state name. Other tests cover the log constants and the
 * registry entry that holds the same table. require finds modules through the fixture's source,
 * whose files map, failing entry and asked list the tests set and read. The remaining tests cover
 * the loader order and C modules registered process-wide, kx_lua_load_chunk, os.execute under
 * sandbox levels, and os.getpid and os.getenv. run returns results joined with '|', or "error: "
 * and the message.
 */
#include <gtest/gtest.h>

#include <string>

#include "lua_fixture.h"
#include "kx/path.h"
#include "win32/environment.h"
#include "win32/process.h"
#include "win32/processes.h"

namespace {

using LuaLibs = LuaFixture;

TEST_F(LuaLibs, StateHasTheSystemsLibrariesAndGlobals) {
    EXPECT_EQ(run("return _ARCHITECTURE, KX_FINAL_VERSION, KX_PUBLIC_AVAILABLE"), "x86_64|false|false");
    EXPECT_EQ(run("return type(table.insert), type(string.rep), type(math.floor), type(debug.traceback),"
                  "type(coroutine.wrap), type(log.write), type(package.loaders), type(safe_require)"),
              "function|function|function|function|function|function|table|function");
    EXPECT_EQ(run("local names = {} for k in pairs(os) do names[#names + 1] = k end table.sort(names)"
                  "return table.concat(names, ' ')"),
              "clock date difftime execute getenv getpid open_uri remove rename time");
    // string.dump writes the system layout.
    EXPECT_EQ(run("return string.dump(function() end):byte(9)"), "4");
}

TEST(LuaLibraryTable, OpensInTheSystemsOrder) {
    std::string names;
    // The table ends at the first entry with a null open. The first entry's name is empty, hence
    // the leading comma.
    for (const KxLuaLib* lib = kx_lua_libs; lib->open; ++lib)
        names += std::string(lib->name) + ",";
    EXPECT_EQ(names, ",package,table,io,os,string,math,debug,log,");
}

TEST_F(LuaLibs, PrintLogsTheTabJoinedTextsUnderTheStateName) {
    // Arguments are converted as tostring would, joined with tabs, and logged at DEBUG under the
    // state name.
    EXPECT_EQ(run("print('a', 1, nil, true)"), "");
    EXPECT_EQ(log(), line("DEBUG  ", "test", "a\t1\tnil\ttrue"));
    EXPECT_EQ(run("print()"), "");
    EXPECT_EQ(log(), line("DEBUG  ", "test", ""));
    // When tostring returns nothing, print raises and logs nothing.
    EXPECT_EQ(run("tostring = function() end print(1)"),
              "error: [string \"tostring = function() end print(1)\"]:1: 'tostring' must return a string to 'print'");
    EXPECT_EQ(log(), "");
}

TEST_F(LuaLibs, LogFunctionsFormatOnlyWithArgumentsAndFallBackToTheFormat) {
    struct Case {
        const char* script;
        std::string logged;
    };
    const Case cases[] = {
        {"log.info('%d items', 3)", line("INFO   ", "test", "3 items")},
        {"log.info('%d items', 'many')", line("INFO   ", "test", "%d items")},
        {"log.error('100% sure')", line("ERROR  ", "test", "100% sure")},
        {"log.warning(42)", line("WARNING", "test", "42")},
        {"log.alert('a%sc', 'b')", line("ALERT  ", "test", "abc")},
        {"log.debug('x')", line("DEBUG  ", "test", "x")},
        {"log.write('MOD', log.WARNING, 'n=%d', 5)", line("WARNING", "MOD", "n=5")},
        {"log.write('MOD', 64)", ""},
        {"log.info()", ""},
        {"log.info({})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(run(c.script), "");
        EXPECT_EQ(log(), c.logged);
    }
    // The level argument is required and must be a number.
    EXPECT_EQ(run("return pcall(log.write, 'MOD')"), "false|bad argument #2 to '?' (number expected, got no value)");
}

TEST_F(LuaLibs, LogTableHoldsTheConstantsAndIsKeptInTheRegistry) {
    EXPECT_EQ(run("return log.ALERT, log.ERROR, log.WARNING, log.INFO, log.DEBUG, log.ALL, log.ALL_LEVELS, log.TRACE,"
                  "log.RELIABLE, log.MESSAGE, log.TIME, log.TIME_UTC, log.TIME_RELATIVE, log.TIME_LOCAL, log.MODULE,"
                  "log.THREAD, log.LEVEL, log.FULL, log.EXTRA_INFO, log.MODELTIME, log.NO_HEADER_FOOTER, log.BACKUP,"
                  "log.ASYNC, log.IMMEDIATE"),
              "2|8|16|64|128|255|255|256|32768|0|1|1|128|129|4|8|2|271|512|512|16384|32768|0|1");
    lua_pushstring(L, log_table_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_getglobal(L, "log");
    // The registry entry under log_table_key and the global log are the same table, compared raw.
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);
}

TEST_F(LuaLibs, RequireFindsModulesThroughTheChunkSource) {
    source.files[".\\a\\b.lua"] = "return { answer = 42, name = ... }";
    source.files["lib\\broken.lua"] = "return +";
    source.files["lib\\unreadable.lua"] = "return 1";
    source.failing = "lib\\unreadable.lua";
    // The empty entry between the ';;' adds no template, as the not-found message below lists only
    // two files.
    EXPECT_EQ(run("package.path = '.\\\\?.lua;;lib\\\\?.lua;'; local m = require 'a.b'; return m.answer, m.name"), "42|a.b");
    // a.b is found at the first template, so asked records only that path.
    EXPECT_EQ(source.asked, std::vector<std::string>{".\\a\\b.lua"});
    EXPECT_EQ(run("return select(2, pcall(require, 'broken'))"),
              "error loading module 'broken' from file 'lib\\broken.lua':\n\t[string \"lib\\broken.lua\"]:1: unexpected symbol near '+'");
    // When the source fails to read a file, the loading error includes "failed to read" and the
    // path.
    EXPECT_EQ(run("return select(2, pcall(require, 'unreadable'))"),
              "error loading module 'unreadable' from file 'lib\\unreadable.lua':\n\tfailed to read 'lib\\unreadable.lua'");
    std::string missing = run("return select(2, pcall(require, 'x.y'))");
    // Checked with find because further searcher lines may follow the ones shown.
    EXPECT_NE(missing.find("module 'x.y' not found:\n\tno field package.preload['x.y']\n\tno file '.\\x\\y.lua'\n\tno file 'lib\\x\\y.lua'"),
              std::string::npos)
        << missing;
    // safe_require gives nil for both a missing and a broken module, and returns the cached a.b.
    EXPECT_EQ(run("return safe_require('x.y'), safe_require('broken'), safe_require('a.b').answer"), "nil|nil|42");
    EXPECT_EQ(run("package.path = {}; return select(2, pcall(require, 'zz'))"), "'package.path' must be a string");
}

int registered_module(lua_State* L) {
    lua_pushliteral(L, "from C");
    return 1;
}

TEST_F(LuaLibs, LoadersAreInTheSystemsOrderAndRegisteredCModulesAreFound) {
    EXPECT_EQ(run("return #package.loaders"), "5");
    // The registration maps the name to a C function for every state in the process.
    kx_lua_register_cfunction("native.mod", registered_module);
    source.files["native\\mod.lua"] = "return 'from a file'";
    // The file searcher comes first.
    EXPECT_EQ(run("package.path = '?.lua'; return require 'native.mod'"), "from a file");
    source.files.clear();
    // With the files cleared and the loaded entry removed, the file searcher finds nothing and the
    // C registration answers.
    EXPECT_EQ(run("package.loaded['native.mod'] = nil; return require 'native.mod'"), "from C");
    EXPECT_EQ(run("package.preload.pre = function() return 'preloaded' end; return require 'pre'"), "preloaded");
    // The source is asked twice, once for each native.mod require. 'pre' is served by
    // package.preload before any file search.
    EXPECT_EQ(source.asked.size(), 2u);
    kx_lua_register_cfunction("native.mod", nullptr);  // the map is process-wide: found no more
}

TEST_F(LuaLibs, LoadChunkReportsMissingChunksWithoutPushing) {
    int top = lua_gettop(L);
    // A missing chunk returns -1 and leaves the stack as it was.
    EXPECT_EQ(kx_lua_load_chunk(L, "nothing.lua"), -1);
    EXPECT_EQ(lua_gettop(L), top);
    // A precompiled chunk in the system layout loads through the same path.
    ASSERT_EQ(luaL_dostring(L, "return string.dump(function() return 'compiled' end)"), 0);
    size_t size = 0;
    const char* chunk = lua_tolstring(L, -1, &size);
    // The dumped bytes are stored under the name "compiled", so the load goes through the source
    // like a text chunk.
    source.files["compiled"] = std::string(chunk, size);
    lua_pop(L, 1);
    ASSERT_EQ(kx_lua_load_chunk(L, "compiled"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "compiled");
    lua_pop(L, 1);
}

TEST_F(LuaLibs, ExecuteRunsCommandsOnlyAtLevelZero) {
    // At level 0 the command runs, and its exit status is returned.
    EXPECT_EQ(run("return os.execute('exit 3')"), "3");
    EXPECT_EQ(run("return os.execute()"), "nil");
    EXPECT_EQ(run("return os.execute('echo ' .. string.rep('x', 300))"), "nil");  // does not fit 260 units
    // A table argument returns nothing and logs an ERROR, which is checked as a 70-character
    // prefix at the start of the log.
    EXPECT_EQ(run("return os.execute({})"), "");
    std::string logged = log();
    EXPECT_EQ(logged.rfind(line("ERROR  ", "LUA", "sanbox('execute'): bad argument #1").substr(0, 70), 0), 0u) << logged;
    for (int level : {1, 2, 3, 4}) {
        SCOPED_TRACE(level);
        // Every level from 1 to 4 refuses, returning nil and a message and logging an ERROR that
        // starts with the state name.
        set_level(level);
        EXPECT_EQ(run("return os.execute('exit 3')"), "nil|execute(exit 3): sandbox violation");
        EXPECT_EQ(run("return os.execute()"), "nil|execute(nil): sandbox violation");
        EXPECT_EQ(log(), line("ERROR  ", "LUA", "test -> execute(exit 3): sandbox violation") +
                             line("ERROR  ", "LUA", "test -> execute(nil): sandbox violation"));
    }
}

TEST_F(LuaLibs, ProcessAndEnvironment) {
    EXPECT_EQ(run("return os.getpid()"), std::to_string(GetCurrentProcessId()));
    EXPECT_EQ(run("return _APP_VERSION"), get_app_version());
    ASSERT_TRUE(SetEnvironmentVariableW(u"KX_LUA_TEST_VALUE", u"h\u00e9llo"));
    // The wide-character value comes back as UTF-8, and a missing variable gives nil.
    EXPECT_EQ(run("return os.getenv('KX_LUA_TEST_VALUE'), os.getenv('KX_LUA_TEST_MISSING')"), "h\xc3\xa9llo|nil");
    EXPECT_EQ(run("return pcall(os.getenv)"), "false|bad argument #1 to '?' (string expected, got no value)");
    set_level(4);
    // At level 4, getenv is refused like execute.
    EXPECT_EQ(run("return os.getenv('KX_LUA_TEST_VALUE')"), "nil|os.getenv(KX_LUA_TEST_VALUE): sandbox violation");
    // Clears the variable so it does not outlive the test.
    SetEnvironmentVariableW(u"KX_LUA_TEST_VALUE", nullptr);
}

}  // namespace
