// Scripts that try to leave their sandbox level: through the registry, native libraries, lock-file names and
// forged io handles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lua_fixture.h"
#include "win32/sync.h"

namespace {

class SandboxEscape : public LuaFolderFixture {
protected:
    // Reads the whole file as bytes. A missing file gives an empty text.
    std::string file_text(const std::string& posix_path) {
        std::ifstream in(posix_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A lock holds until its handle closes; the global `lock` is closed here rather than at the process's end.
    void close_global_lock() {
        lua_getglobal(L, "lock");
        // The lock userdata is passed to `CloseHandle` as the handle itself.
        EXPECT_TRUE(CloseHandle(lua_touserdata(L, -1)));
        lua_pop(L, 1);
    }
};

TEST_F(SandboxEscape, ScriptsCannotRewriteTheRegistryOrTakeSavedFunctions) {
    // Resets every number under a named key (the level among them), then runs a command.
    const char* reset_level =
        "pcall(function() for k, v in pairs(debug.getregistry()) do"
        "  if type(k) == 'string' and type(v) == 'number' then debug.getregistry()[k] = 0 end end end)"
        "return os.execute('exit 0')";
    // Calls the stock execute that os.execute keeps in the registry.
    const char* saved_execute =
        "for k, v in pairs(debug.getregistry()) do"
        "  if type(k) == 'string' and type(v) == 'function' then return v('exit 7') end end";
    for (int level = 1; level <= 4; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        set_level(level);
        // `debug.getregistry` is refused at these levels. The pcall catches the resulting error,
        // so the script goes on to `os.execute`, which is still refused at the unchanged level.
        EXPECT_EQ(run(reset_level), "nil|execute(exit 0): sandbox violation");
        EXPECT_EQ(kx_lua_sandbox_level(L), level);
        // Without the registry, `pairs` gets no table and the chunk raises an error.
        EXPECT_EQ(run(saved_execute).substr(0, 6), "error:");
    }
    set_level(0);
    // At level 0 the registry is readable, and the saved function really runs the command: "exit
    // 7" gives 7.
    EXPECT_EQ(run(saved_execute), "7");
}

TEST_F(SandboxEscape, AboveLevelZeroTheDebugLibraryKeepsOnlyTracebackAndGetinfo) {
    const char* calls[] = {
        "debug.getregistry()",         "debug.getmetatable('')",  "debug.setmetatable(1, nil)",
        "debug.getfenv(print)",        "debug.setfenv(print, _G)", "debug.getupvalue(print, 1)",
        "debug.setupvalue(print, 1, 0)", "debug.getlocal(1, 1)",   "debug.setlocal(1, 1, 0)",
        "debug.gethook()",             "debug.sethook()",         "debug.debug()",
    };
    set_level(2);
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        std::string name(call, std::string(call).find('('));
        // Each refused call returns nil and a message, and logs exactly one ERROR line naming the
        // function.
        EXPECT_EQ(run(std::string("return ") + call), "nil|" + name + "(): sandbox violation");
        EXPECT_EQ(log(), line("ERROR  ", "LUA", "test -> " + name + "(): sandbox violation"));
    }
    // `getinfo` and `traceback` still work at this level.
    EXPECT_EQ(run("return debug.getinfo(1, 'S').what, (debug.traceback('here'):match('^here\\nstack traceback:'))"),
              "main|here\nstack traceback:");
    // At level 0 the guarded functions count stack levels as the stock ones do.
    set_level(0);
    // Level 1 is the calling chunk, so local 1 is `x`, as with the stock functions.
    EXPECT_EQ(run("local x = 'mine' return debug.getlocal(1, 1)"), "x|mine");
    EXPECT_EQ(run("local x = 1 debug.setlocal(1, 1, 5) return x"), "5");
    EXPECT_EQ(run("return type(debug.getregistry()), debug.getmetatable('').__index == string"), "table|true");
}

TEST_F(SandboxEscape, NativeLibrariesLoadOnlyWhereCommandsRun) {
    // What a level-3 script could have written: a library in the temporary folder.
    std::filesystem::copy_file(KX_TEST_LUA_MODULE, here.posix("Temp/lua-sample.dll"));
    // Emptying `package.path` leaves only the C loaders, and those search the temporary folder.
    run("package.path = '' package.cpath = '.\\\\Temp\\\\lua-?.dll'");
    for (int level = 1; level <= 4; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        set_level(level);
        EXPECT_EQ(run("return package.loadlib('Temp\\\\lua-sample.dll', 'luaopen_sample')"),
                  "nil|package.loadlib(Temp\\lua-sample.dll): sandbox violation|open");
        EXPECT_EQ(run("return pcall(require, 'sample')"),
                  "false|error loading module 'sample' from file '.\\Temp\\lua-sample.dll':"
                  "\n\tpackage.loadlib(.\\Temp\\lua-sample.dll): sandbox violation");
        // The submodule is looked for in its root module's file, so it meets the same refusal.
        EXPECT_EQ(run("return pcall(require, 'sample.sub')"),
                  "false|error loading module 'sample.sub' from file '.\\Temp\\lua-sample.dll':"
                  "\n\tpackage.loadlib(.\\Temp\\lua-sample.dll): sandbox violation");
    }
    set_level(0);
    // At level 0 the library loads, and its `answer` field is 42.
    EXPECT_EQ(run("return require('sample').answer"), "42");
}

TEST_F(SandboxEscape, LockFileNamesStayInsideTheWritableFolders) {
    // The process works one folder down, so "../" from its temporary folder leaves every folder of the sandbox.
    std::filesystem::create_directories(here.posix("work/Temp"));
    // Working from "work", the path "../../victim.txt" taken from "work/Temp" reaches `here`'s top
    // folder.
    std::filesystem::current_path(here.posix("work"));
    here.write("victim.txt", "precious");
    for (int level = 1; level <= 3; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        set_level(level);
        EXPECT_EQ(run("return lfs.create_lockfile('../../victim.txt')"),
                  "nil|lfs.create_lockfile(../../victim.txt): sandbox violation");
        // A plain name is still accepted at each of these levels. The lock is closed at once so
        // the next level can take it again.
        EXPECT_EQ(run("lock = lfs.create_lockfile('ok.lock') return type(lock)"), "userdata");
        close_global_lock();
    }
    EXPECT_EQ(file_text(here.posix("victim.txt")), "precious");
}

TEST_F(SandboxEscape, IoFunctionsIgnoreUserdataThatOnlyWearsTheHandlesMetatable) {
    // Both userdata wear the handle metatable. All six functions return nothing for each of them,
    // so the counts give twelve zeros. The lock's metatable is removed before collection, and then
    // the real handle still writes.
    EXPECT_EQ(run("local h = io.open('real.txt', 'w') local mt = getmetatable(h)"
                  "local fake = newproxy() debug.setmetatable(fake, mt)"
                  "lock = lfs.create_lockfile('l.lock') debug.setmetatable(lock, mt)"
                  "local counts = ''"
                  "for _, u in ipairs({fake, lock}) do"
                  "  for _, f in ipairs({mt.write, mt.read, mt.lines, mt.flush, mt.close, mt.__gc}) do"
                  "    counts = counts .. select('#', f(u, '*a'))"
                  "  end "
                  "end "
                  "debug.setmetatable(lock, nil) fake = nil collectgarbage()"
                  "h:write('kept') h:close() return counts"),
              "000000000000");
    close_global_lock();
    EXPECT_EQ(file_text(here.posix("real.txt")), "kept");
}

}  // namespace
