// The log library: scripts write to the system log.
#include <cstdint>

#include "kx_log/log.h"
#include "kxvfs/lua/libs.h"
#include "kxvfs/lua/state.h"

const char log_table_key = 0;

namespace {

// The text of a message whose format is argument `first`: string.format of it and the arguments after it, or
// the format itself when there are none or formatting fails. Pushes the text and returns it; null (nothing
// pushed) when the format is missing or not a string or number.
const char* push_text(lua_State* L, int first) {
    if (!lua_isstring(L, first))
        return nullptr;
    int top = lua_gettop(L);
    if (top > first) {
        lua_getglobal(L, "string");
        lua_getfield(L, -1, "format");
        lua_remove(L, -2);
        for (int i = first; i <= top; ++i)
            lua_pushvalue(L, i);
        if (kx_lua_pcall(L, top - first + 1, 1, 0) == 0 && lua_isstring(L, -1))
            return lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    lua_pushvalue(L, first);
    return lua_tostring(L, -1);
}

int log_write(lua_State* L) {
    const char* module = luaL_checkstring(L, 1);
    auto level = static_cast<std::uint32_t>(luaL_checkinteger(L, 2));
    if (const char* text = push_text(L, 3))
        kx_log_write(module, level, text);
    return 0;
}

// log.alert, log.error, ...: the level is the upvalue.
int log_level(lua_State* L) {
    auto level = static_cast<std::uint32_t>(lua_tointeger(L, lua_upvalueindex(1)));
    const char* text = push_text(L, 1);
    if (!text)
        return 0;
    const char* module = kx_lua_push_state_module(L);
    kx_log_write(module, level, text);
    return 0;
}

struct Constant {
    const char* name;
    std::uint32_t value;
    const char* function;
};

const Constant constants[] = {
    {"ALERT", 2, "alert"},
    {"ERROR", 8, "error"},
    {"WARNING", 16, "warning"},
    {"INFO", 64, "info"},
    {"DEBUG", 128, "debug"},
    {"ALL", 0xFF, nullptr},
    {"ALL_LEVELS", 0xFF, nullptr},
    {"TRACE", 0x100, nullptr},
    {"RELIABLE", 0x8000, nullptr},
    {"MESSAGE", 0, nullptr},
    {"TIME", 1, nullptr},
    {"TIME_UTC", 1, nullptr},
    {"TIME_RELATIVE", 0x80, nullptr},
    {"TIME_LOCAL", 0x81, nullptr},
    {"MODULE", 4, nullptr},
    {"THREAD", 8, nullptr},
    {"LEVEL", 2, nullptr},
    {"FULL", 0x10F, nullptr},
    {"EXTRA_INFO", 0x200, nullptr},
    {"MODELTIME", 0x200, nullptr},
    {"NO_HEADER_FOOTER", 0x4000, nullptr},
    {"BACKUP", 0x8000, nullptr},
    {"ASYNC", 0, nullptr},
    {"IMMEDIATE", 1, nullptr},
};

const luaL_Reg functions[] = {
    {"write", log_write},
    {nullptr, nullptr},
};

}  // namespace

int kx_luaopen_log(lua_State* L) {
    luaL_register(L, "log", functions);
    lua_pushlightuserdata(L, const_cast<char*>(&log_table_key));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    for (const Constant& c : constants) {
        lua_pushinteger(L, static_cast<lua_Integer>(c.value));
        lua_setfield(L, -2, c.name);
        if (c.function) {
            lua_pushinteger(L, static_cast<lua_Integer>(c.value));
            lua_pushcclosure(L, log_level, 1);
            lua_setfield(L, -2, c.function);
        }
    }
    return 1;
}
