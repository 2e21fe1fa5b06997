/*
 * Checks, for each file, folder, process and environment function of the Lua libraries, at which
 * sandbox levels 0 to 4 it is refused. It also checks the message and the log line that each
 * refusal leaves. Calls are run through the fixture's `run`, after `set_level` stores the level in
 * the registry. `refused` fills the call template with a path in the current folder and with a
 * path outside every sandbox folder. Loads go through the fixture's in-memory source, so
 * `source.files` holds the scripts that `loadfile` sees.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lua_fixture.h"

namespace {

class Sandbox : public LuaFolderFixture {
protected:
    // Runs `call` with every "P" replaced by the quoted path; true when it was refused.
    bool refused(std::string call, const std::string& path) {
        // The files are written again on each call, because an earlier `os.remove` or `os.rename`
        // may have removed them.
        here.write("inside.txt", "return 1");
        here.write("Temp\\inside.txt", "return 1");
        outside.write("x.txt", "return 1");
        // Every "P" is replaced, so a call such as `lfs.add_location(P, P)` gets the path twice.
        for (size_t at; (at = call.find('P')) != std::string::npos;)
            call.replace(at, 1, "'" + path + "'");
        std::string result = run("return " + call);
        return result.find("sandbox violation") != std::string::npos;
    }
};

TEST_F(Sandbox, EveryFunctionChecksItsLevel) {
    source.files["inside.txt"] = "return 1";
    source.files["Temp\\inside.txt"] = "return 1";
    source.files["O:\\x.txt"] = "return 1";
    using Levels = std::set<int>;
    struct Row {
        const char* call;
        Levels refused_inside;   // a path in the current folder
        Levels refused_outside;  // a path in no folder of the sandbox
    };
    // An empty set means the call is refused at no level. Level 4 refuses most calls, and outside
    // paths are refused at more levels than inside ones.
    const Row rows[] = {
        {"loadfile(P)", {}, {1, 2}},
        {"pcall(dofile, P)", {}, {1, 2}},
        {"os.remove(P)", {3, 4}, {1, 2, 3, 4}},
        {"os.rename(P, 'renamed.txt')", {3, 4}, {1, 2, 3, 4}},
        {"os.rename('inside.txt', P)", {3, 4}, {1, 2, 3, 4}},
        {"os.open_uri(P)", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"os.execute('exit 0', P)", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"os.getenv(P)", {4}, {4}},
        {"io.open(P)", {4}, {2, 3, 4}},
        {"io.open(P, 'rb')", {4}, {2, 3, 4}},
        {"io.open(P, 'w')", {4}, {1, 2, 3, 4}},
        {"io.open(P, 'a')", {4}, {1, 2, 3, 4}},
        {"lfs.attributes(P)", {4}, {2, 3, 4}},
        {"lfs.mkdir(P .. '.d')", {4}, {1, 2, 3, 4}},
        {"lfs.rmdir(P .. '.d')", {4}, {1, 2, 3, 4}},
        {"select('#', lfs.dir(P)) == 1 and 'sandbox violation'", {4}, {2, 3, 4}},
        {"lfs.currentdir(P)", {4}, {4}},
        {"lfs.writedir(P)", {4}, {4}},
        {"lfs.tempdir(P)", {4}, {4}},
        {"lfs.locations(P)", {4}, {4}},
        {"lfs.add_location(P, P)", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"lfs.del_location(P)", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"lfs.create_lockfile('missing-folder/' .. P)", {4}, {4}},  // never made: no lock is left held
        {"lfs.normpath(P)", {}, {}},
        {"lfs.realpath(P)", {}, {}},
    };
    for (const Row& row : rows) {
        for (int level = 0; level <= 4; ++level) {
            SCOPED_TRACE(std::string(row.call) + " at level " + std::to_string(level));
            set_level(level);
            EXPECT_EQ(refused(row.call, "inside.txt"), row.refused_inside.count(level) == 1);
            // The doubled backslash in the C++ text becomes one escaped backslash in Lua, so the
            // path is O:\x.txt.
            EXPECT_EQ(refused(row.call, "O:\\\\x.txt"), row.refused_outside.count(level) == 1);
        }
    }
    // Folders of the sandbox: the temporary folder is readable and writable, the current one readable.
    set_level(1);
    // At level 1, files in Temp can be removed and loaded.
    EXPECT_FALSE(refused("os.remove(P)", "Temp\\\\inside.txt"));
    EXPECT_FALSE(refused("loadfile(P)", "Temp\\\\inside.txt"));
    set_level(3);
    // At level 3, Temp can still be read by `lfs.attributes`.
    EXPECT_FALSE(refused("lfs.attributes(P)", "Temp\\\\inside.txt"));
}

TEST_F(Sandbox, RefusalsCarryTheFunctionAndArgumentAndAreLogged) {
    source.files["O:\\x.lua"] = "return 1";
    set_level(4);
    // Level 4 still loads from any path through `loadfile`.
    EXPECT_EQ(run("return type(loadfile('O:\\\\x.lua'))"), "function");  // any path at this level
    // Clears the captured log so each case below sees only its own line.
    log();
    struct Case {
        const char* script;
        const char* result;
        const char* logged;
    };
    const Case cases[] = {
        {"return os.remove('a.txt')", "nil|os.remove(a.txt): sandbox violation", "test -> os.remove(a.txt): sandbox violation"},
        {"return io.open('a.txt', 'w')", "nil|io.open(a.txt): sandbox violation", "test -> io.open(a.txt): sandbox violation"},
        {"return os.rename('a', 'b')", "nil|lfs.rename(a): sandbox violation", "test -> lfs.rename(a): sandbox violation"},
        {"return lfs.currentdir()", "nil|lfs.currentdir(): sandbox violation", "test -> lfs.currentdir(): sandbox violation"},
        {"return lfs.locations()", "nil|lfs.locations(): sandbox violation", "test -> lfs.locations(): sandbox violation"},
        {"return lfs.create_lockfile('x')", "nil|lfs.create_lockfile(./Temp/): sandbox violation",
         "test -> lfs.create_lockfile(./Temp/): sandbox violation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::string result = run(c.script);
        EXPECT_EQ(result.substr(0, std::string(c.result).size()), c.result);
        EXPECT_EQ(log(), c.logged ? line("ERROR  ", "LUA", c.logged) : "");
    }
    // At level 4, `lfs.dir` returns an iterator that yields nothing. The log line ends with "!".
    EXPECT_EQ(run("local it = lfs.dir('.') return select('#', it())"), "0");
    EXPECT_EQ(log(), line("ERROR  ", "LUA", "lfs.dir(.): sandbox violation!"));
    set_level(2);
    // At level 2, `lfs.dir` on an outside folder returns one value and logs a read violation.
    EXPECT_EQ(run("return select('#', lfs.dir('O:\\\\'))"), "1");
    EXPECT_EQ(log(), line("ERROR  ", "LUA", "lfs.dir(O:\\): sandbox read violation!"));
    EXPECT_EQ(run("return loadfile('O:\\\\x.lua')"), "nil|can't open 'O:\\x.lua': sandbox violation");
    // The `io.open` message carries the mode, and 'a' is shown as (w).
    EXPECT_EQ(run("return io.open('O:\\\\x.lua')"), "nil|io.open(r)(O:\\x.lua): sandbox violation");
    set_level(1);
    EXPECT_EQ(run("return io.open('O:\\\\x.lua', 'a')"), "nil|io.open(w)(O:\\x.lua): sandbox violation");
}

TEST_F(Sandbox, LoadfileAtLevelZeroAndItsMessages) {
    source.files["O:\\x.lua"] = "return 'outside'";
    source.files["bad.lua"] = "return +";
    // The fixture sets no level, so level 0 applies here. At level 0, `loadfile` reads outside
    // paths through the in-memory source.
    EXPECT_EQ(run("return loadfile('O:\\\\x.lua')()"), "outside");
    EXPECT_EQ(log(), "");  // its TRACE line is not shown by this build's log
    EXPECT_EQ(run("return loadfile('missing.lua')"), "nil|no file 'missing.lua'");
    // `loadfile` with no name returns nil and a message, while `dofile` raises the same text.
    EXPECT_EQ(run("return loadfile()"), "nil|no filename given");
    EXPECT_EQ(run("return pcall(dofile)"), "false|no filename given");
    EXPECT_EQ(run("return loadfile('bad.lua')"), "nil|[string \"bad.lua\"]:1: unexpected symbol near '+'");
    EXPECT_EQ(run("return pcall(dofile, 'bad.lua')"), "false|[string \"bad.lua\"]:1: unexpected symbol near '+'");
    EXPECT_EQ(run("return dofile('O:\\\\x.lua')"), "outside");
    int top = lua_gettop(L);
    // The C call leaves its message on the stack. `lua_settop` restores the stack afterwards.
    EXPECT_EQ(lua_loadfile(L, nullptr), LUA_ERRFILE);
    EXPECT_STREQ(lua_tostring(L, -1), "no filename given");
    lua_settop(L, top);
}

}  // namespace
