#include "call_free_chunk.h"

#include "chunk_dump.h"

namespace {

using namespace lu::chunk;

// Opcodes that a chunk of data may hold: moves, constants, globals and fields, arithmetic, comparisons and jumps,
// table constructors, the final return. All others call something, make a closure, loop over an iterator or touch
// upvalues.
bool isDataOpcode(unsigned op) {
    return op <= kLoadNil || op == kGetGlobal || op == kGetTable || op == kSetGlobal || op == kSetTable ||
           op == kNewTable || (op >= kAdd && op <= kTestSet) || op == kReturn || op == kSetList;
}

}  // namespace

// Only the main function is read: a chunk of data makes no closure, so it holds no other.
bool isCallFreeChunk(lua_State* L) {
    return visitDumpedFunctions(L, [](const DumpedFunction& function) {
        for (std::uint32_t instruction : function.instructions) {
            if (!isDataOpcode(opcodeOf(instruction)))
                return false;
        }
        return true;
    });
}
