// Allocation functions of Lua states. kx_lua_alloc counts and times every request of a tracked state in its
// LuaStateStats and serves it from the state's small-block allocator; kx_lua_core_alloc is that allocator's
// fallback, the heap counted in the "KXCORESTATIC" record. Both follow the lua_Alloc contract. A failed heap
// request is reported through kx_out_of_memory and answered with null.
#pragma once

#include <cstddef>

struct LuaStateStats;

void* kx_lua_core_alloc(void* ud, void* block, size_t old_size, size_t new_size);
// ud is the state's LuaStateStats.
void* kx_lua_alloc(void* ud, void* block, size_t old_size, size_t new_size);
