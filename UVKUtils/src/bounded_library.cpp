#include "bounded_library.h"

#include <algorithm>
#include <utility>

#include "user_text_budget.h"

namespace lu::sandbox {
namespace {

// A call from C into a comparison or a caller's function costs about this many instructions.
constexpr double kStepsPerCall = 10;

// Each replacement keeps the library's own function as upvalue 1 and runs it in its own call, so the library's
// errors name the function and the caller's line as they would without the replacement.
int callOriginal(lua_State* L) { return lua_tocfunction(L, lua_upvalueindex(1))(L); }

// The library loops once per copy even when nothing is copied.
int rep(lua_State* L) {
    std::size_t length = 0;
    luaL_checklstring(L, 1, &length);
    luaL_checkint(L, 2);
    if (length == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    return callOriginal(L);
}

// Arguments are checked in the library's order, so a wrong call gets the library's message.
int concat(lua_State* L) {
    luaL_optlstring(L, 2, "", nullptr);
    luaL_checktype(L, 1, LUA_TTABLE);
    const int first = luaL_optint(L, 3, 1);
    const int last = luaL_opt(L, luaL_checkint, 4, static_cast<int>(lua_objlen(L, 1)));
    if (last >= first)
        chargeWork(L, static_cast<double>(last) - first + 1);
    return callOriginal(L);
}

// Upvalue 1: the caller's order function, or nil for the `<` of Lua, which compares two strings up to the end of
// the shorter.
int chargedComparison(lua_State* L) {
    chargeWork(L, kStepsPerCall);
    if (lua_isnil(L, lua_upvalueindex(1))) {
        if (lua_type(L, 1) == LUA_TSTRING && lua_type(L, 2) == LUA_TSTRING)
            chargeStringWork(L, std::min(lua_objlen(L, 1), lua_objlen(L, 2)));
        lua_pushboolean(L, lua_lessthan(L, 1, 2));
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 1);
    return 1;
}

// Every comparison is counted, so no input or order function makes the sort run long unnoticed.
int sort(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    if (!lua_isnoneornil(L, 2))
        luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    lua_pushcclosure(L, chargedComparison, 1);
    return callOriginal(L);
}

// Each element moved by an insertion or removal in the middle is a step of the library's loop.
int insert(lua_State* L) {
    if (lua_gettop(L) == 3 && lua_istable(L, 1)) {
        const double end = static_cast<double>(lua_objlen(L, 1)) + 1;
        const double position = luaL_checkint(L, 2);
        if (end > position)
            chargeWork(L, end - position);
    }
    return callOriginal(L);
}

int remove(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const int end = static_cast<int>(lua_objlen(L, 1));
    const int position = luaL_optint(L, 2, end);
    if (position >= 1 && position < end)
        chargeWork(L, static_cast<double>(end) - position);
    return callOriginal(L);
}

// The library's maxn, counting each entry it visits; upvalue 1 is unused.
int maxn(lua_State* L) {
    lua_Number largest = 0;
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        chargeWork(L, 1);
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) > largest)
            largest = lua_tonumber(L, -1);
    }
    lua_pushnumber(L, largest);
    return 1;
}

// Upvalue 1: the caller's function, called with every argument, every result returned.
int chargedCall(lua_State* L) {
    chargeWork(L, kStepsPerCall);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// foreach and foreachi call a function per element; a C function runs no instruction, so each call is counted.
int forEach(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    lua_pushcclosure(L, chargedCall, 1);
    return callOriginal(L);
}

void replace(lua_State* L, const char* library, const char* name, lua_CFunction bounded) {
    lua_getfield(L, LUA_GLOBALSINDEX, library);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_getfield(L, -1, name);
    if (lua_iscfunction(L, -1)) {
        lua_pushcclosure(L, bounded, 1);
        lua_setfield(L, -2, name);
    } else {
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

}  // namespace

void installBoundedLibraryFunctions(lua_State* L) {
    replace(L, "string", "rep", rep);
    const std::pair<const char*, lua_CFunction> tableFunctions[] = {
        {"concat", concat}, {"sort", sort},       {"insert", insert},     {"remove", remove},
        {"maxn", maxn},     {"foreach", forEach}, {"foreachi", forEach},
    };
    for (const auto& [name, bounded] : tableFunctions)
        replace(L, "table", name, bounded);
}

}  // namespace lu::sandbox
