// The base library: stock, with print going to the log and the system's globals.
#include "kx/path.h"
#include "kx_log/log.h"
#include "kxvfs/lua/libs.h"
#include "kxvfs/lua/state.h"

namespace {

// Each argument goes through the global tostring, fetched once into slot n+1, and the pieces are
// joined with tabs into one log line at debug level, marked reliable, under the state's module
// rather than stdout.
int base_print(lua_State* L) {
    int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, n + 1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (!lua_isstring(L, -1))
            return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
        if (i > 1)
            luaL_addchar(&b, '\t');
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    // The module is pushed above the joined text, which is why the text is read at -2.
    const char* module = kx_lua_push_state_module(L);
    kx_log_write(module, KX_LOG_DEBUG | KX_LOG_RELIABLE, lua_tostring(L, -2));
    return 0;
}

int base_loadfile(lua_State* L) {
    if (lua_loadfile(L, lua_tostring(L, 1)) == 0)
        return 1;
    // On failure the message is on top; insert puts nil below it, giving the usual nil, message
    // pair.
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int base_dofile(lua_State* L) {
    const char* name = luaL_optstring(L, 1, nullptr);
    // Taken after the optional name, so every value the chunk leaves above n is returned.
    int n = lua_gettop(L);
    if (lua_loadfile(L, name) != 0)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - n;
}

}  // namespace

int kx_luaopen_base(lua_State* L) {
    int results = luaopen_base(L);
    lua_register(L, "print", base_print);
    lua_register(L, "loadfile", base_loadfile);
    lua_register(L, "dofile", base_dofile);
    lua_pushstring(L, get_app_version());
    lua_setglobal(L, "_APP_VERSION");
    lua_pushliteral(L, "x86_64");
    lua_setglobal(L, "_ARCHITECTURE");
    lua_pushboolean(L, 0);
    lua_setglobal(L, "KX_FINAL_VERSION");
    lua_pushboolean(L, 0);
    lua_setglobal(L, "KX_PUBLIC_AVAILABLE");
    return results;
}
