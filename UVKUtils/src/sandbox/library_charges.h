// What the replacements of the library functions (bounded_library.h) share: reading an argument as the library
// will, without raising, so that a wrong call still gets the library's own error; charging a call's arguments by
// how the library reads them; charging its results; and registering a replacement in place of the library's
// function, which it keeps as upvalue 1 and runs in its own call.
#pragma once

#include <cstddef>
#include <optional>

#include "kxvfs/lua/kx_lua.h"
#include "planned_strings.h"

namespace lu::sandbox::library {

// Beyond this no string can be made (the sandbox's largest block), so no buffer fills further.
inline constexpr std::size_t kLongestString = (std::size_t{2} << 20) + 8192;
// The most values one C function may push (LUAI_MAXCSTACK).
inline constexpr double kMostPushed = 8000;

// posrelat: a negative position counts back from the end; below the start it is 0.
inline std::ptrdiff_t relativePosition(lua_Integer position, std::size_t length) {
    if (position < 0)
        position += static_cast<lua_Integer>(length) + 1;
    return position >= 0 ? static_cast<std::ptrdiff_t>(position) : 0;
}

// Runs the library's own function (upvalue 1) on the arguments.
int callOriginal(lua_State* L);

// The integer luaL_checkinteger reads at `index`, or `missing` when the argument is none or nil and the library
// takes a default there (luaL_optinteger); nothing where the library raises. luaL_checkint keeps its low 32 bits.
std::optional<lua_Integer> integerArgument(lua_State* L, int index, std::optional<lua_Integer> missing = {});
std::optional<int> intArgument(lua_State* L, int index, std::optional<int> missing = {});

// The length luaL_getn gives for the table at `index` (lua_objlen read as an int), its search charged; and an int
// argument at `index` whose default is that length (luaL_opt(L, luaL_checkint, index, luaL_getn(L, table))).
int tableLength(lua_State* L, int table);
std::optional<int> intArgumentOrLength(lua_State* L, int index, int table);

// The length of the text luaL_checklstring gives at `index`: a string's, or a number's once made a string; nothing
// where the library raises. `missing` as luaL_optlstring's default's length.
std::optional<std::size_t> textArgument(lua_State* L, int index, std::optional<std::size_t> missing = {});

// Charges the call and its arguments by how the function reads them, one letter an argument: 's' as a string (a
// number there is written out and made a string), 'n' as a number (a string there is read as one, by the
// replacement and by the library), any other letter as it stands; a '*' reads every argument left as the letter
// before it. Every argument is a value passed. argumentsWork answers that work without charging it.
void chargeArguments(lua_State* L, const char* reads);
double argumentsWork(lua_State* L, const char* reads);

// Charges the `results` on the top of the stack as values moved, and those that are strings as strings made unless
// the replacement charged them before the call; closes the buffer a replacement charged. Returns `results`.
int chargeResults(lua_State* L, int results, bool stringsCharged = false);

// Replaces the C function at `name` of the library (the globals for a null name) with `replacement`, given the
// original as upvalue 1 and the `extra` values on the top of the stack (which it pops) as the upvalues after it.
// Nothing is replaced when there is no such function.
void replace(lua_State* L, const char* library, const char* name, lua_CFunction replacement, int extra = 0);

}  // namespace lu::sandbox::library
