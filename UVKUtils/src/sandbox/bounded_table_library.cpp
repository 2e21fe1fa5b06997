// The table library's functions, each charged before it runs what its loop (ltablib.c of Lua 5.1.5) will do for
// the arguments it got. The bounds of each loop are written beside its replacement; luaL_getn is lua_objlen (the
// length search) read as an int.
#include <algorithm>
#include <optional>
#include <utility>

#include "bounded_library.h"
#include "library_charges.h"
#include "number_text.h"
#include "user_text_budget.h"
#include "work_rates.h"

namespace lu::sandbox {
namespace {

using namespace library;

// tinsert: e = #t + 1; with a position, e = max(e, pos) and `for (i = e; i > pos; i--) t[i] = t[i-1]`: e - pos
// moves when pos < e, whatever pos is, reading keys pos to e - 1 and writing keys pos + 1 to e. Then t[pos] = v,
// which may rehash the table.
int insert(lua_State* L) {
    chargeArguments(L, "tn");
    if (!lua_istable(L, 1))
        return callOriginal(L);
    const double end = static_cast<double>(tableLength(L, 1)) + 1;
    if (lua_gettop(L) == 3) {
        if (const auto position = intArgument(L, 2); position && *position < end)
            chargeTableMoves(L, 1, *position, *position + 1.0, end - *position);
    }
    watchTable(L, 1);
    return chargeResults(L, callOriginal(L));
}

// tremove: e = #t; pos = pos or e; nothing unless 1 <= pos <= e; then `for (; pos < e; pos++) t[pos] = t[pos+1]`:
// e - pos moves reading keys pos + 1 to e and writing keys pos to e - 1, and t[e] = nil.
int remove(lua_State* L) {
    chargeArguments(L, "tn");
    if (!lua_istable(L, 1))
        return callOriginal(L);
    const int end = tableLength(L, 1);
    if (const auto position = intArgument(L, 2, end); position && *position >= 1 && *position <= end)
        chargeTableMoves(L, 1, *position + 1.0, *position, static_cast<double>(end) - *position);
    return chargeResults(L, callOriginal(L));
}

// tconcat: sep = sep or ""; i = i or 1; last = j or #t; `for (; i < last; i++)` each element is read, refused
// unless a string or a number, added to the buffer (a number first made a string), then the separator: last - i + 1
// elements, whatever i and last are, up to the first element refused. Each element is charged as the walk meets it,
// so the walk stops where the call would.
int concat(lua_State* L) {
    chargeArguments(L, "tsnn");
    const auto separator = textArgument(L, 2, 0);
    if (!separator || !lua_istable(L, 1))
        return callOriginal(L);
    const auto first = intArgument(L, 3, 1);
    const auto last = intArgumentOrLength(L, 4, 1);
    if (!first || !last || *last < *first)
        return callOriginal(L);
    const double left = chargeableWork(L);
    interp::PlannedStrings strings(L);
    double work = 0, bytes = 0, walked = 0;
    for (double i = *first; i <= *last && work <= left && bytes <= kLongestString; ++i, ++walked) {
        lua_rawgeti(L, 1, static_cast<int>(i));
        const int type = lua_type(L, -1);
        if (type == LUA_TSTRING) {
            bytes += static_cast<double>(lua_objlen(L, -1));
        } else if (type == LUA_TNUMBER) {
            const NumberString made = numberString(lua_tonumber(L, -1), strings);
            bytes += static_cast<double>(made.length);
            work += made.work;
        } else {
            lua_pop(L, 1);
            break;
        }
        lua_pop(L, 1);
        work += kUnitsPerJoinedElement;
        bytes += i < *last ? static_cast<double>(*separator) : 0;
    }
    chargeWork(L, work);
    chargeTableRange(L, 1, *first, *first + walked - 1);
    chargeBuffer(L, static_cast<std::size_t>(std::min(bytes, static_cast<double>(kLongestString))));
    return chargeResults(L, callOriginal(L));
}

// The comparison sort calls (upvalue 1: the caller's order function, or nil for the `<` of Lua, which compares two
// strings up to the end of the shorter), charged as each is made: sort's loops are bounded by its comparisons.
int chargedComparison(lua_State* L) {
    chargeCalls(L, 1);
    if (lua_isnil(L, lua_upvalueindex(1))) {
        if (lua_type(L, 1) == LUA_TSTRING && lua_type(L, 2) == LUA_TSTRING)
            chargeComparedBytes(L, std::min(lua_objlen(L, 1), lua_objlen(L, 2)));
        lua_pushboolean(L, lua_lessthan(L, 1, 2));
        return 1;
    }
    chargeCalls(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 1);
    return 1;
}

// sort: n = #t; auxsort's partitions and their scans each compare two elements; an order function that is not one
// makes them scan past the ends ("invalid order function for sorting").
int sort(lua_State* L) {
    chargeArguments(L, "tf");
    if (!lua_istable(L, 1) || (!lua_isnoneornil(L, 2) && !lua_isfunction(L, 2)))
        return callOriginal(L);
    chargeTableLength(L, 1);
    lua_settop(L, 2);
    lua_pushcclosure(L, chargedComparison, 1);
    return callOriginal(L);
}

// maxn: `while (lua_next(t))`: every slot of the table, each entry handed out. The library's loop, the walk charged
// before it; upvalue 1 is unused.
int maxn(lua_State* L) {
    chargeArguments(L, "t");
    luaL_checktype(L, 1, LUA_TTABLE);
    chargeTableTraversal(L, 1);
    lua_Number largest = 0;
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) > largest)
            largest = lua_tonumber(L, -1);
    }
    lua_pushnumber(L, largest);
    return 1;
}

// Upvalue 1: the caller's function, called with every argument, every result returned: the library's call of this
// one and this one's of the function.
int chargedCall(lua_State* L) {
    chargeCalls(L, 2);
    chargeValues(L, lua_gettop(L));
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// foreachi: n = #t; `for (i = 1; i <= n; i++)` t[i] read and the function called. foreach: `while (lua_next(t))`
// the function called with each entry. A C function runs no instruction, so each call is charged as it is made.
int forEach(lua_State* L, bool indices) {
    chargeArguments(L, "tf");
    if (!lua_istable(L, 1) || !lua_isfunction(L, 2))
        return callOriginal(L);
    if (indices)
        chargeTableRange(L, 1, 1, static_cast<double>(tableLength(L, 1)));
    else
        chargeTableTraversal(L, 1);
    lua_settop(L, 2);
    lua_pushcclosure(L, chargedCall, 1);
    return callOriginal(L);
}

int forEachEntry(lua_State* L) { return forEach(L, false); }
int forEachIndex(lua_State* L) { return forEach(L, true); }

// getn: the length search. setn: raises ("obsolete").
int getn(lua_State* L) {
    chargeArguments(L, "t");
    if (lua_istable(L, 1))
        chargeTableLength(L, 1);
    return chargeResults(L, callOriginal(L));
}

int setn(lua_State* L) {
    chargeArguments(L, "tn");
    return chargeResults(L, callOriginal(L));
}

}  // namespace

void installBoundedTableFunctions(lua_State* L) {
    const std::pair<const char*, lua_CFunction> functions[] = {
        {"insert", insert},  {"remove", remove},         {"concat", concat},          {"sort", sort},
        {"maxn", maxn},      {"foreach", forEachEntry}, {"foreachi", forEachIndex}, {"getn", getn},
        {"setn", setn},
    };
    for (const auto& [name, replacement] : functions)
        replace(L, "table", name, replacement);
}

}  // namespace lu::sandbox
