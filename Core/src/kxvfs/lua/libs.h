// The library set of the system's states. kx_lua_openlibs opens, unprotected and in this order: base, package,
// table, io, os, string, math, debug, log, and replaces string.dump, loadstring and load with the layer's.
// Library functions report refusals and failures as nil and a message; no C++ exception leaves them.
// Above sandbox level 0 the debug library keeps only traceback and getinfo: every other debug function is
// refused ("debug.<name>(): sandbox violation"), so no script reaches the registry or another function's
// upvalues, locals or environment.
#pragma once

#include "kxvfs/lua/kx_lua.h"

struct KxLuaLib {
    const char* name;
    lua_CFunction open;
};

// Ended by a null pair.
extern const KxLuaLib kx_lua_libs[];

void kx_lua_openlibs(lua_State* L);

int kx_luaopen_base(lua_State* L);
int kx_luaopen_package(lua_State* L);
int kx_luaopen_io(lua_State* L);
int kx_luaopen_os(lua_State* L);
int kx_luaopen_debug(lua_State* L);
int kx_luaopen_log(lua_State* L);
int kx_luaopen_lfs(lua_State* L);

// Pushes what names the state in log lines (its "KX.id", or "LUA") and returns its text, valid while it stays
// on the stack.
const char* kx_lua_push_state_module(lua_State* L);

// Registry keys shared by the libraries (strings, as every key of the registry: see state.h).
extern const char log_table_key[];

// C modules that `require` finds by name before searching files; empty unless something registers one.
void kx_lua_register_cfunction(const char* name, lua_CFunction loader);
