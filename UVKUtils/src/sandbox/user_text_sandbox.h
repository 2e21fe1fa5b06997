// What user-defined text may do when it runs: it sees only the functions of the auxiliary script and copies of
// the math, string and table libraries (no os, io, package, debug, loaders, environments or raw access), and
// every run is bounded in work and memory (user_text_budget.h), the string library's pattern matching included
// (pattern_matcher.h). Strings' methods are the string library's, through an __index that hands out its functions,
// never the table: whatever a text or the auxiliary script did to the strings' metatable (its keys, a metatable of
// its own) is undone before each text runs, and what a text did, after it too. One thread at a time per state.
#pragma once

#include <functional>
#include <string>

#include "kxvfs/lua/kx_lua.h"
#include "user_text_budget.h"

namespace lu::sandbox {

// Once per state, before any sandboxed run: puts the bounded library functions in the state's libraries, routes the
// methods of strings through the sandbox's __index and leaves the state's garbage to whole collections.
void install(lua_State* L);

// Pushes a new environment for one run: the functions of the table at `auxFunctionsRef` in the registry (none
// for LUA_NOREF) and fresh copies of the three libraries.
void pushEnvironment(lua_State* L, int auxFunctionsRef);

// Runs the function on the top of the stack with the table at `env` as its environment, through boundedCall.
int runIn(lua_State* L, int env);

// Compiles `text` as luaL_loadstring does and runs it as runIn does, both within one boundedCall that the text's
// own work (textWork of its length) bounds, drawing on `shared` (when given) beyond it: a text may be as costly to
// compile as to run. `compiled`, when given, is called with the
// compiled function on the top of the stack before it runs. The error, if any, is left on the stack.
int loadAndRunIn(lua_State* L, const std::string& text, int env,
                 const std::function<void(lua_State*)>& compiled = nullptr, SharedWork* shared = nullptr);

}  // namespace lu::sandbox
