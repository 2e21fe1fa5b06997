// The os library: stock clock, date, difftime and time; the system's own file, process and environment
// functions; execute only at sandbox level 0, guarded.
#include "kx/path.h"
#include "kx_log/log.h"
#include "kxvfs/lua/libs.h"
#include "kxvfs/lua/state.h"
#include "kxvfs/os_files.h"
#include "win32/process.h"
#include "win32/processes.h"
#include "win32/text.h"

namespace {

// Registry key of the unguarded execute.
const char execute_name[] = "execute";
// Registry key of the library's own os.execute, which the guarded one calls.
const char execute_key[] = "kx.os.execute";

// The interpreter's execute: the command is converted to UTF-16 (at most 259 units) and run by the wide
// command runner. No command, or one that does not convert, gives no results.
int os_execute_unguarded(lua_State* L) {
    const char* command = luaL_optstring(L, 1, nullptr);
    if (!command)
        return 0;
    // With -1 the terminator is converted too, so a command of 260 or more UTF-16 units does not
    // fit and the conversion returns 0.
    WCHAR wide[MAX_PATH];
    if (MultiByteToWideChar(CP_UTF8, 0, command, -1, wide, MAX_PATH) == 0)
        return 0;
    lua_pushinteger(L, _wsystem(wide));
    return 1;
}

int os_execute(lua_State* L) {
    // Outside level 0 the violation reports the first argument, or "nil". At level 0 the upvalue,
    // a registry key, fetches the unguarded function, which is inserted below the n arguments and
    // called in protected mode for one result.
    if (kx_lua_sandbox_level(L) != 0) {
        const char* argument = lua_tostring(L, 1);
        return kx_lua_sandbox_violation(L, execute_name, argument ? argument : "nil");
    }
    int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_insert(L, 1);
    // An error is logged and gives no results rather than raising; an unguarded call that returns
    // nothing leaves nil as the one result.
    if (lua_pcall(L, n, 1, 0) != 0) {
        const char* error = lua_tostring(L, -1);
        kx_log_printf("LUA", KX_LOG_ERROR, "sanbox('%s'): %s", execute_name, error ? error : "unknown error");
        return 0;
    }
    return 1;
}

int os_remove(lua_State* L) {
    const char* path = lua_tostring(L, 1);
    if (!path)
        return luaL_argerror(L, 1, "path is required");
    int level = kx_lua_sandbox_level(L);
    // Stricter than the lfs writes: levels 3 and up are refused outright, and levels 1 and 2 only
    // inside writable folders.
    if (level >= 3 || (level > 0 && !kx_lua_sandbox_writable(L, path)))
        return kx_lua_sandbox_violation(L, "os.remove", path);
    if (kxvfs::os_remove(path, false)) {
        lua_pushboolean(L, 1);
        return 1;
    }
    lua_pushnil(L);
    lua_pushfstring(L, "os.remove('%s') failed. See log for details.", path);
    return 2;
}

int os_rename(lua_State* L) {
    const char* from = lua_tostring(L, 1);
    if (!from)
        return luaL_argerror(L, 1, "oldname is required");
    const char* to = lua_tostring(L, 2);
    if (!to)
        return luaL_argerror(L, 2, "newname is required");
    int level = kx_lua_sandbox_level(L);
    // Both names must be writable; the violation is reported as lfs.rename with the source path
    // only.
    if (level >= 3 || (level > 0 && !(kx_lua_sandbox_writable(L, from) && kx_lua_sandbox_writable(L, to))))
        return kx_lua_sandbox_violation(L, "lfs.rename", from);
    if (kxvfs::os_move(from, to)) {
        lua_pushboolean(L, 1);
        return 1;
    }
    lua_pushnil(L);
    lua_pushfstring(L, "os.rename('%s', '%s') failed. See log for details.", from, to);
    return 2;
}

int os_open_uri(lua_State* L) {
    const char* uri = luaL_checkstring(L, 1);
    if (kx_lua_sandbox_level(L) != 0)
        return kx_lua_sandbox_violation(L, "os.open_uri", uri);
    lua_pushinteger(L, kxvfs::os_open_uri(uri));
    return 1;
}

int os_getenv(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    if (kx_lua_sandbox_level(L) >= 4)
        return kx_lua_sandbox_violation(L, "os.getenv", name);
    char value[32768];
    // A failed lookup gives nil rather than an error.
    if (!SYS_getenv(name, value, sizeof value))
        lua_pushnil(L);
    else
        lua_pushstring(L, value);
    return 1;
}

int os_getpid(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(GetCurrentProcessId()));
    return 1;
}

const luaL_Reg functions[] = {
    {"remove", os_remove},
    {"rename", os_rename},
    {"getpid", os_getpid},
    {"open_uri", os_open_uri},
    {"getenv", os_getenv},
    {nullptr, nullptr},
};

}  // namespace

int kx_luaopen_os(lua_State* L) {
    // Opening lfs first also sets the global lfs table; its copy on the stack is popped so the os
    // table ends up on top.
    kx_luaopen_lfs(L);
    lua_pop(L, 1);
    luaopen_os(L);
    // rename and getpid are cleared here and set again from functions below; the other three stay
    // absent.
    for (const char* name : {"tmpname", "exit", "setlocale", "rename", "getpid"}) {
        lua_pushnil(L);
        lua_setfield(L, -2, name);
    }
    luaL_register(L, nullptr, functions);
    // The unguarded execute is stored only in the registry; the os table gets the guarded closure,
    // whose upvalue is that registry key.
    lua_pushstring(L, execute_key);
    lua_pushcfunction(L, os_execute_unguarded);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushstring(L, execute_key);
    lua_pushcclosure(L, os_execute, 1);
    lua_setfield(L, -2, "execute");
    return 1;
}
