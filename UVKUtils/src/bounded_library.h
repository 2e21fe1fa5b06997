// Versions of the string and table library functions whose loops run in C, beyond the instruction count, that
// report those loops to the running work bound (user_text_budget.h). Results and errors are those of the library's
// own functions; outside a bounded call they behave exactly as those.
#pragma once

#include "kxvfs/lua/kx_lua.h"

namespace lu::sandbox {

// Replaces rep in the state's string library and concat, sort, insert, remove, maxn, foreach and foreachi in its
// table library.
void installBoundedLibraryFunctions(lua_State* L);

}  // namespace lu::sandbox
