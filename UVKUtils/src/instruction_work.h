// What one Lua instruction may do beyond its own step, judged from the instruction itself and the values it takes
// (registers of the running function, or constants of its code): walk a chain of a table, convert a string to a
// number, compare strings in order, or join strings into a new one. Registers the instruction does not take are
// never read, so what earlier steps left in them costs nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kxvfs/lua/kx_lua.h"
#include "string_table_load.h"

namespace lu::sandbox {

struct StepContext {
    // The work of walking the longest chain a table of the run may have.
    double tableWalk = 0;
    // The longest string constant an instruction may take (constants are not read one by one).
    std::size_t longestConstant = 0;
    const StringTableLoad* strings = nullptr;
};

// Inside a count hook, for the instruction about to run: its work in units, its own step included.
double instructionWork(lua_State* L, std::uint32_t instruction, const StepContext& context);

}  // namespace lu::sandbox
