// Versions of the library functions a user text can reach, directly or through the auxiliary script, that charge
// the running work bound (user_text_budget.h), before the library's own loop runs, what that loop will do for the
// arguments given, whatever they are: the values it reads, pushes and moves, the bytes it reads, converts and
// writes, the strings it makes and the chains it walks; the pattern functions, whose loops only their data bound,
// count as they run. Each replacement names the bounds of its loop in Lua 5.1.5's code. Results and errors are those
// of the library's own functions; outside a bounded call they behave exactly as those, but for the pattern matcher's
// limit on its nesting.
#pragma once

#include "kxvfs/lua/kx_lua.h"

namespace lu::sandbox {

// Replaces the functions of the state's string, table and math libraries, the base functions that convert or
// spread values (tostring, tonumber, unpack, select), and those that catch errors (pcall, xpcall, coroutine.resume
// and wrap), which charge each error they catch what raising it did. The string library's pattern functions become
// the system's own matcher's, counted at every step (pattern_matcher.h).
void installBoundedLibraryFunctions(lua_State* L);

// Its parts, one a library, and the functions that catch errors.
void installBoundedStringFunctions(lua_State* L);
void installPatternFunctions(lua_State* L);
void installBoundedTableFunctions(lua_State* L);
void installProtectedCallFunctions(lua_State* L);

}  // namespace lu::sandbox
