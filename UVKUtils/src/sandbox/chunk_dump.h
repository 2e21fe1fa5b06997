// The compiled form of a Lua 5.1 function as lua_dump gives it, read so that code can be judged before it runs:
// each function's instructions and the sizes of its string constants, the main function first, then the functions
// nested in it depth first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "kx/containers.h"
#include "kxvfs/lua/kx_lua.h"

namespace lu::chunk {

// Opcodes of Lua 5.1 (lopcodes.h) that the readers of dumps look for.
enum Opcode : unsigned {
    kLoadNil = 3,
    kGetGlobal = 5,
    kGetTable = 6,
    kSetGlobal = 7,
    kSetTable = 9,
    kNewTable = 10,
    kSelf = 11,
    kAdd = 12,
    kSub = 13,
    kMul = 14,
    kDiv = 15,
    kMod = 16,
    kPow = 17,
    kUnm = 18,
    kLen = 20,
    kConcat = 21,
    kLessThan = 24,
    kLessEqual = 25,
    kTestSet = 27,
    kCall = 28,
    kTailCall = 29,
    kReturn = 30,
    kForPrep = 32,
    kTForLoop = 33,
    kSetList = 34,
    kClose = 35,
    kClosure = 36,
    kVararg = 37,
};

inline unsigned opcodeOf(std::uint32_t instruction) { return instruction & 0x3F; }
inline unsigned operandA(std::uint32_t instruction) { return (instruction >> 6) & 0xFF; }
inline unsigned operandB(std::uint32_t instruction) { return instruction >> 23; }
inline unsigned operandBx(std::uint32_t instruction) { return instruction >> 14; }
inline unsigned operandC(std::uint32_t instruction) { return (instruction >> 14) & 0x1FF; }
// A B or C operand that names a constant (RK) rather than a register, and its constant's index.
inline bool namesConstant(unsigned operand) { return (operand & 0x100) != 0; }
inline unsigned constantIndex(unsigned operand) { return operand & 0xFF; }

struct DumpedFunction {
    kx::vector<std::uint32_t> instructions;
    // Per constant: the length of a string constant, nothing for a constant of another kind.
    kx::vector<std::optional<std::size_t>> stringSizes;
};

// Dumps the Lua function on the top of the stack and calls `visit` with each of its functions while it answers
// true. False when there is no Lua function there, its dump cannot be read, or `visit` stopped.
bool visitDumpedFunctions(lua_State* L, const std::function<bool(const DumpedFunction&)>& visit);

}  // namespace lu::chunk
