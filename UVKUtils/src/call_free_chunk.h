// Whether a compiled user text can only ever give one result. The user texts' state offers functions that keep
// state of their own (math.random, the auxiliary script's functions), so a text may be run once and its result
// reused only when its code calls nothing: no call, method call, closure or generic for loop. Reading globals,
// fields, arithmetic and table constructors read only what a fresh sandbox environment holds.
#pragma once

#include "kxvfs/lua/kx_lua.h"

// The Lua function on the top of the stack (a chunk as luaL_loadstring leaves it) runs none of those
// instructions. False as well when its compiled form cannot be read.
bool isCallFreeChunk(lua_State* L);
