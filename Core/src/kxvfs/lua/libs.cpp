#include "kxvfs/lua/libs.h"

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

int kx_luaopen_debug(lua_State* L) {
    // Names removed from the stock library in builds that hide it; none in this one.
    static const char* const strip[] = {nullptr};
    int results = luaopen_debug(L);
    for (const char* const* name = strip; *name; ++name) {
        lua_pushnil(L);
        lua_setfield(L, -2, *name);
    }
    return results;
}
