// The base functions that convert or spread values and the math library, and the installation of every
// replacement. The bounds of each loop (lbaselib.c, lmathlib.c of Lua 5.1.5) are written beside its replacement.
#include "bounded_library.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "kx/containers.h"
#include "library_charges.h"
#include "user_text_budget.h"
#include "work_rates.h"

namespace lu::sandbox {
namespace {

using namespace library;

// luaB_tostring: no loop; a number is written out and made a string, a string is its own text, a table or a
// function named by a short format.
int tostring(lua_State* L) {
    chargeArguments(L, "s");
    const bool chargedAlready = lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER;
    return chargeResults(L, callOriginal(L), chargedAlready);
}

// luaB_tonumber: base 10 reads a string as a number (strtod); another base reads the text of the argument (a number
// made a string first) with strtoul, then skips spaces. No loop beyond the bytes.
int tonumber(lua_State* L) {
    const bool otherBase = !lua_isnoneornil(L, 2);
    chargeArguments(L, otherBase ? "sn" : "nn");
    if (otherBase && lua_type(L, 1) == LUA_TSTRING)
        chargeConvertedBytes(L, lua_objlen(L, 1));
    return chargeResults(L, callOriginal(L));
}

// luaB_unpack: i = i or 1, e = j or #t; nothing when i > e; n = e - i + 1 in an int, refused ("too many results
// to unpack") when lua_checkstack cannot push as many (LUAI_MAXCSTACK at most, the arguments included); the loop
// reads t[i] to t[e]. Its test of an n that overflowed the int (n <= 0) is undefined behaviour the compiler drops,
// leaving a range of 2^31 values and more to push: such a range is refused here, as the library means to.
int unpack(lua_State* L) {
    chargeArguments(L, "tnn");
    if (!lua_istable(L, 1))
        return callOriginal(L);
    const auto first = intArgument(L, 2, 1);
    const auto last = intArgumentOrLength(L, 3, 1);
    if (first && last && *first <= *last) {
        const std::int64_t count = std::int64_t{*last} - *first + 1;
        if (count > std::numeric_limits<int>::max() || !lua_checkstack(L, static_cast<int>(count)))
            return luaL_error(L, "too many results to unpack");
        chargeWork(L, static_cast<double>(count) / kLibraryValuesPerUnit);
        chargeTableRange(L, 1, *first, *last);
    }
    return chargeResults(L, callOriginal(L));
}

// luaB_select: no loop; the values from the chosen one on are returned (moved by the call's return).
int select(lua_State* L) {
    chargeArguments(L, "n");
    return chargeResults(L, callOriginal(L));
}

// math_max, math_min: `for (i = 2; i <= n; i++)` each argument read as a number; every other function reads one
// or two. `work`: what the function's own libm call does beyond that.
int chargedMath(lua_State* L, double work) {
    chargeArguments(L, "n*");
    chargeWork(L, lua_gettop(L) / kLibraryValuesPerUnit + work);
    return chargeResults(L, callOriginal(L));
}

int math(lua_State* L) { return chargedMath(L, 0); }

// The passes of libm's fmod(x, y): one for each binary exponent |x| has above |y|, a subnormal's its own; none
// when |x| <= |y| or either is zero, infinite or NaN, which it answers at once.
double quotientBits(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y) || x == 0 || y == 0 || std::fabs(x) <= std::fabs(y))
        return 0;
    return std::ilogb(x) - std::ilogb(y);
}

// math_fmod (math.mod too): fmod of its two arguments read as numbers. A string there is read once more here.
int fmod(lua_State* L) {
    for (int i = 1; i <= 2; ++i) {
        if (lua_type(L, i) == LUA_TSTRING)
            chargeConvertedBytes(L, lua_objlen(L, i));
    }
    return chargedMath(L, quotientBits(lua_tonumber(L, 1), lua_tonumber(L, 2)) / kQuotientBitsPerUnit);
}

// math_randomseed: srand, whose seeding (glibc's srandom_r) runs C's generator 341 times whatever the seed.
int randomseed(lua_State* L) { return chargedMath(L, kUnitsPerRandomSeed); }

// The replacement of the math library's function `name`.
lua_CFunction mathReplacement(const std::string& name) {
    if (name == "fmod" || name == "mod")
        return fmod;
    return name == "randomseed" ? randomseed : math;
}

}  // namespace

void installBoundedLibraryFunctions(lua_State* L) {
    installBoundedStringFunctions(L);
    installPatternFunctions(L);
    installBoundedTableFunctions(L);
    installProtectedCallFunctions(L);
    const std::pair<const char*, lua_CFunction> baseFunctions[] = {
        {"tostring", tostring}, {"tonumber", tonumber}, {"unpack", unpack}, {"select", select}};
    for (const auto& [name, replacement] : baseFunctions)
        replace(L, nullptr, name, replacement);
    lua_getfield(L, LUA_GLOBALSINDEX, "math");
    if (lua_istable(L, -1)) {
        kx::vector<std::string> names;
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1))
                names.emplace_back(lua_tostring(L, -2));
            lua_pop(L, 1);
        }
        for (const std::string& name : names)
            replace(L, "math", name.c_str(), mathReplacement(name));
    }
    lua_pop(L, 1);
}

}  // namespace lu::sandbox
