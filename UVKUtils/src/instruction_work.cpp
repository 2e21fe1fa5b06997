#include "instruction_work.h"

#include "chunk_dump.h"
#include "work_rates.h"

namespace lu::sandbox {
namespace {

using namespace lu::chunk;

// The longest text a number gives (LUAI_MAXNUMBER2STR).
constexpr std::size_t kNumberText = 32;
// A length lookup (#t) may take a binary search by lookups, each a walk of a chain.
constexpr double kLengthLookups = 64;

unsigned operandA(std::uint32_t instruction) { return (instruction >> 6) & 0xFF; }

// The length of the string in register `r`, 0 for a value of another kind.
std::size_t registerString(lua_State* L, unsigned r) {
    const int index = static_cast<int>(r) + 1;
    return index <= lua_gettop(L) && lua_type(L, index) == LUA_TSTRING ? lua_objlen(L, index) : 0;
}

// The length of the string an RK operand (a register or a constant) may be.
std::size_t operandString(lua_State* L, unsigned operand, const StepContext& context) {
    return namesConstant(operand) ? context.longestConstant : registerString(L, operand);
}

// CONCAT joins registers B to C: their bytes copied, numbers written out first, one new string made of them all.
double concatWork(lua_State* L, unsigned first, unsigned last, const StepContext& context) {
    std::size_t bytes = 0, numbers = 0;
    for (unsigned r = first; r <= last; ++r) {
        const int index = static_cast<int>(r) + 1;
        if (index > lua_gettop(L))
            break;
        if (lua_type(L, index) == LUA_TSTRING)
            bytes += lua_objlen(L, index);
        else if (lua_type(L, index) == LUA_TNUMBER)
            ++numbers, bytes += kNumberText;
    }
    return static_cast<double>(bytes) / kCopiedBytesPerUnit + context.strings->internWork(bytes) +
           (numbers ? context.strings->internWork(kNumberText, numbers) : 0);
}

}  // namespace

double instructionWork(lua_State* L, std::uint32_t instruction, const StepContext& context) {
    const unsigned b = operandB(instruction), c = operandC(instruction);
    switch (opcodeOf(instruction)) {
        case kGetGlobal:
        case kGetTable:
        case kSetGlobal:
        case kSetTable:
        case kSelf:
        case kTForLoop:
            return 1 + context.tableWalk;
        case kLen:
            return 1 + kLengthLookups * context.tableWalk;
        case kAdd:
        case kSub:
        case kMul:
        case kDiv:
        case kMod:
        case kPow:
            return 1 + static_cast<double>(operandString(L, b, context) + operandString(L, c, context)) /
                           kConvertedBytesPerUnit;
        case kUnm:
            return 1 + static_cast<double>(registerString(L, b)) / kConvertedBytesPerUnit;
        case kForPrep: {
            const unsigned a = operandA(instruction);
            return 1 + static_cast<double>(registerString(L, a) + registerString(L, a + 1) +
                                           registerString(L, a + 2)) /
                           kConvertedBytesPerUnit;
        }
        case kLessThan:
        case kLessEqual:
            return 1 + static_cast<double>(operandString(L, b, context) + operandString(L, c, context)) /
                           kComparedBytesPerUnit;
        case kConcat:
            return 1 + concatWork(L, b, c, context);
        case kSetList:
            return 1 + (b == 0 ? kLengthLookups : static_cast<double>(b));
        default:
            return 1;
    }
}

}  // namespace lu::sandbox
