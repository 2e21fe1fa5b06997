// The collector of a sandboxed state runs only as whole collections. How far a step of Lua's incremental collector
// gets hangs on the order it visits each table's keys and values in, which for keys placed by their address (a
// table, a function) hangs on where they lie; and with it which garbage strings the string table still holds at any
// later step, which chains the strings a text makes then walk and what the count reads of them. A whole collection
// frees the same whatever the order, so the incremental collector is stopped for good and the sandbox collects
// whole at points that only the heap's size decides. One thread at a time per state.
#pragma once

#include <cstdint>

#include "kxvfs/lua/kx_lua.h"

namespace lu::sandbox {

// Once per state: stops its incremental collector; from then on garbage goes only through the calls below.
void stopIncrementalCollector(lua_State* L);

// A whole collection, after which the incremental collector stays stopped. Answers the bytes the heap may grow by
// before the next is due: as much as it holds now, and at least 1 MiB (the pace of Lua's own collector).
std::int64_t collectWhole(lua_State* L);

// The bytes the heap may still grow by before a whole collection is due, and one when it is.
std::int64_t growthBeforeCollection(lua_State* L);
void collectWhenGrown(lua_State* L);

}  // namespace lu::sandbox
