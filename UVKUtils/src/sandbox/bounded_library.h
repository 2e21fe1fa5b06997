// Versions of the library functions a user text can reach, directly or through the auxiliary script, that report
// to the running work bound (user_text_budget.h) what they do beyond the instruction that calls them: the bytes
// they read, convert, compare and write, the strings they make or look up, and the steps of their own loops.
// Results and errors are those of the library's own functions; outside a bounded call they behave exactly as those.
#pragma once

#include "kxvfs/lua/kx_lua.h"

namespace lu::sandbox {

// Replaces the functions of the state's string, table and math libraries, and the base functions that convert or
// spread values (tostring, tonumber, unpack, select).
void installBoundedLibraryFunctions(lua_State* L);

}  // namespace lu::sandbox
