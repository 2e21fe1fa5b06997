/*
 * Helpers shared by the library replacements. Argument readers mirror luaL's checks without
 * raising and answer nothing where the library would raise. Call costs are estimated from how
 * arguments are read and charged through the budget's charge functions. Results are charged as
 * values moved and, optionally, strings made. replace wraps an existing C function in a closure
 * that holds it as upvalue 1, with any extra values as later upvalues.
 */
#include "library_charges.h"

#include "number_text.h"
#include "user_text_budget.h"
#include "work_rates.h"

namespace lu::sandbox::library {

// The library's function runs on this same stack, so it sees the arguments and returns the results
// unchanged.
int callOriginal(lua_State* L) { return lua_tocfunction(L, lua_upvalueindex(1))(L); }

std::optional<lua_Integer> integerArgument(lua_State* L, int index, std::optional<lua_Integer> missing) {
    if (missing && lua_isnoneornil(L, index))
        return missing;
    const int type = lua_type(L, index);
    if (type != LUA_TNUMBER && type != LUA_TSTRING)
        return std::nullopt;
    // As luaL_checkinteger: a string is read as a number, and only a zero is read again to tell it from none.
    const lua_Integer value = lua_tointeger(L, index);
    // lua_tointeger gives 0 for a string that is not a number, so only a 0 needs lua_isnumber to
    // tell a real zero from a failed read.
    if (value == 0 && !lua_isnumber(L, index))
        return std::nullopt;
    return value;
}

std::optional<int> intArgument(lua_State* L, int index, std::optional<int> missing) {
    const auto value = integerArgument(L, index, missing ? std::optional<lua_Integer>(*missing) : std::nullopt);
    if (!value)
        return std::nullopt;
    return static_cast<int>(*value);
}

int tableLength(lua_State* L, int table) {
    chargeTableLength(L, table);
    return static_cast<int>(lua_objlen(L, table));
}

std::optional<int> intArgumentOrLength(lua_State* L, int index, int table) {
    return lua_isnoneornil(L, index) ? std::optional<int>(tableLength(L, table)) : intArgument(L, index);
}

std::optional<std::size_t> textArgument(lua_State* L, int index, std::optional<std::size_t> missing) {
    if (missing && lua_isnoneornil(L, index))
        return missing;
    if (lua_type(L, index) == LUA_TSTRING)
        return lua_objlen(L, index);
    if (lua_type(L, index) != LUA_TNUMBER)
        return std::nullopt;
    char text[kNumberText];
    // A number argument is measured by the length of the text written from it.
    return numberText(lua_tonumber(L, index), text);
}

void chargeArguments(lua_State* L, const char* reads) { chargeWork(L, argumentsWork(L, reads)); }

double argumentsWork(lua_State* L, const char* reads) {
    const int top = lua_gettop(L);
    // Every argument counts as one moved value. For example, 8 arguments at a hypothetical 4 per
    // unit add 2 units.
    double work = kUnitsPerCall + top / kMovedValuesPerUnit;
    std::size_t converted = 0;
    std::optional<interp::PlannedStrings> plan;
    for (int i = 1; i <= top && *reads; ++i) {
        const char kind = *reads;
        // A following '*' keeps `reads` on this letter, so it applies to every remaining argument.
        if (reads[1] != '*')
            ++reads;
        if (kind == 'n' && lua_type(L, i) == LUA_TSTRING) {
            // The string is read as a number twice, hence two conversions of its bytes.
            converted += 2 * lua_objlen(L, i);
        } else if (kind == 's' && lua_type(L, i) == LUA_TNUMBER) {
            if (!plan)
                plan.emplace(L);
            work += numberString(lua_tonumber(L, i), *plan).work;
        }
    }
    return work + static_cast<double>(converted) / kConvertedBytesPerUnit;
}

int chargeResults(lua_State* L, int results, bool stringsCharged) {
    chargeBufferBuilt(L);
    chargeValues(L, results);
    if (stringsCharged)
        return results;
    // The results are the top `results` slots of the stack.
    for (int i = lua_gettop(L) - results + 1; i <= lua_gettop(L); ++i) {
        if (lua_type(L, i) == LUA_TSTRING)
            chargeMadeStrings(L, lua_objlen(L, i));
    }
    return results;
}

void replace(lua_State* L, const char* library, const char* name, lua_CFunction replacement, int extra) {
    // The extras' position is fixed before the library table is pushed above them.
    const int firstExtra = lua_gettop(L) - extra + 1;
    if (library)
        lua_getfield(L, LUA_GLOBALSINDEX, library);
    else
        lua_pushvalue(L, LUA_GLOBALSINDEX);
    const int table = lua_gettop(L);
    if (lua_istable(L, table)) {
        lua_getfield(L, table, name);
        if (lua_iscfunction(L, -1)) {
            for (int i = 0; i < extra; ++i)
                lua_pushvalue(L, firstExtra + i);
            // The original function is pushed last, under the extras, so it becomes upvalue 1 and
            // the extras upvalues 2 onward.
            lua_pushcclosure(L, replacement, extra + 1);
            lua_setfield(L, table, name);
        }
    }
    // Setting the top to firstExtra - 1 drops the table, the fetched field and the extras, whether
    // or not anything was replaced.
    lua_settop(L, firstExtra - 1);
}

}  // namespace lu::sandbox::library
