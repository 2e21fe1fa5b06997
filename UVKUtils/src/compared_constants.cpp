#include "compared_constants.h"

#include <algorithm>

#include "chunk_dump.h"

namespace lu::sandbox {

std::size_t longestComparedConstant(lua_State* L, std::size_t unread) {
    using namespace lu::chunk;
    std::size_t longest = 0;
    const bool read = visitDumpedFunctions(L, [&](const DumpedFunction& function) {
        auto note = [&](unsigned operand) {
            if (!namesConstant(operand) || constantIndex(operand) >= function.stringSizes.size())
                return;
            if (const auto& size = function.stringSizes[constantIndex(operand)])
                longest = std::max(longest, *size);
        };
        for (std::uint32_t instruction : function.instructions) {
            const unsigned op = opcodeOf(instruction);
            if ((op >= kAdd && op <= kPow) || op == kLessThan || op == kLessEqual) {
                note(operandB(instruction));
                note(operandC(instruction));
            }
        }
        return true;
    });
    return read ? longest : unread;
}

}  // namespace lu::sandbox
