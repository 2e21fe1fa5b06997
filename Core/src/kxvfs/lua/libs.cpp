#include "kxvfs/lua/libs.h"

#include <cstring>

#include "kxvfs/lua/state.h"

const KxLuaLib kx_lua_libs[] = {
    {"", kx_luaopen_base},
    {LUA_LOADLIBNAME, kx_luaopen_package},
    {LUA_TABLIBNAME, luaopen_table},
    {LUA_IOLIBNAME, kx_luaopen_io},
    {LUA_OSLIBNAME, kx_luaopen_os},
    {LUA_STRLIBNAME, luaopen_string},
    {LUA_MATHLIBNAME, luaopen_math},
    {LUA_DBLIBNAME, kx_luaopen_debug},
    {"log", kx_luaopen_log},
    {nullptr, nullptr},
};

void kx_lua_openlibs(lua_State* L) {
    for (const KxLuaLib* lib = kx_lua_libs; lib->open; ++lib) {
        lua_pushcfunction(L, lib->open);
        lua_pushstring(L, lib->name);
        lua_call(L, 1, 0);
    }
    kx_lua_open_chunk_functions(L);
}

const char* kx_lua_push_state_module(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, "KX.id");
    if (lua_isstring(L, -1))
        return lua_tostring(L, -1);
    lua_pop(L, 1);
    lua_pushliteral(L, "LUA");
    return lua_tostring(L, -1);
}

namespace {

// The functions that reach no other function's internals and not the registry.
bool open_at_every_level(const char* name) { return std::strcmp(name, "traceback") == 0 || std::strcmp(name, "getinfo") == 0; }

// A debug function as a sandboxed script sees it: upvalue 1 the stock function, upvalue 2 its full name.
int guarded_debug_function(lua_State* L) {
    if (kx_lua_sandbox_level(L) != 0)
        return kx_lua_sandbox_violation(L, lua_tostring(L, lua_upvalueindex(2)), nullptr);
    // Run in this frame, so that stack levels count as in the stock function.
    return lua_tocfunction(L, lua_upvalueindex(1))(L);
}

}  // namespace

int kx_luaopen_debug(lua_State* L) {
    // Names removed from the stock library in builds that hide it; none in this one.
    static const char* const strip[] = {nullptr};
    int results = luaopen_debug(L);
    for (const char* const* name = strip; *name; ++name) {
        lua_pushnil(L);
        lua_setfield(L, -2, *name);
    }
    // Above level 0 a script could rewrite the registry (its own sandbox level among it) or take the functions
    // other closures keep; the level is read at each call, as the host may set it after opening.
    int library = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, library)) {
        const char* name = lua_tostring(L, -2);
        if (lua_iscfunction(L, -1) && !open_at_every_level(name)) {
            lua_pushfstring(L, "debug.%s", name);
            lua_pushcclosure(L, guarded_debug_function, 2);
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, library);  // replacing an existing key keeps the traversal valid
        } else {
            lua_pop(L, 1);
        }
    }
    return results;
}
