// What one Lua instruction does beyond its own step, read from the values it takes in the running function's frame
// (registers and constants): the chain it walks in the table it touches, the steps of a length search, the values
// it moves (arguments, results, extra arguments, stored lists), the strings it reads as numbers, compares or joins,
// and the open upvalues it walks. Registers the instruction does not take are never read, so what earlier steps
// left in them costs nothing.
#pragma once

#include <cstdint>

#include "kxvfs/lua/kx_lua.h"
#include "longest_chains.h"
#include "lua_layout.h"
#include "string_table_load.h"

namespace lu::sandbox {

struct StepWork {
    // In units, the instruction's own step included.
    double work = 1;
    // A table the instruction may add a key to, and so rehash: what that did is charged once it is done.
    const interp::layout::Table* stores = nullptr;
};

// Inside a count hook, for the instruction about to run. Walks of a table stop once they reach `limit` units; the
// longest chains of the tables it touches are kept in `chains`.
StepWork instructionWork(lua_State* L, std::uint32_t instruction, const StringTableLoad& strings,
                         interp::LongestChains& chains, double limit);

}  // namespace lu::sandbox
