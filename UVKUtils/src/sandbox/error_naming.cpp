#include "error_naming.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "chunk_dump.h"
#include "frame_view.h"
#include "work_rates.h"

namespace lu::sandbox {
namespace {

using namespace lu::chunk;
using interp::SavedFrame;
using interp::layout::Proto;
using interp::layout::Value;

// Opcodes beyond those the dump readers name.
constexpr unsigned kMove = 0, kJump = 22, kForLoop = 31;
constexpr std::uint64_t opcodeSet(std::initializer_list<unsigned> opcodes) {
    std::uint64_t set = 0;
    for (const unsigned op : opcodes)
        set |= std::uint64_t{1} << op;
    return set;
}
// Opcodes whose instruction sets register A (the A column of lopcodes.c:luaP_opmodes): MOVE to CONCAT but the three
// stores, TEST, TESTSET, CALL, TAILCALL, FORLOOP, FORPREP, CLOSURE and VARARG.
constexpr std::uint64_t kSetsRegisterA = opcodeSet({0,  1,  2,  3,  4,  5,  6,  10, 11, 12, 13, 14, 15, 16,
                                                    17, 18, 19, 20, 21, 26, 27, 28, 29, 31, 32, 36, 37});
// The bias of a signed Bx operand (MAXARG_sBx).
constexpr int kSignedBxBias = (1 << 17) - 1;

struct SymbolicRun {
    // Instructions read, the pseudo-instructions a CLOSURE checks included.
    double read = 0;
    // The last instruction before the end that set the register.
    int setter = 0;
};

// ldebug.c:symbexec(p, lastpc, reg): reads the code from the first instruction up to `last`, taking every forward
// jump that lands before it, and notes the last instruction that set `reg`.
SymbolicRun symbolicRun(const Proto& p, int last, unsigned reg) {
    SymbolicRun run{0, p.sizecode - 1};
    for (int pc = 0; pc < last; ++pc) {
        ++run.read;
        const std::uint32_t i = p.code[pc];
        const unsigned op = opcodeOf(i), a = operandA(i);
        if ((kSetsRegisterA >> op & 1) != 0 && a == reg)
            run.setter = pc;
        switch (op) {
            case kLoadNil:
                if (a <= reg && reg <= operandB(i))
                    run.setter = pc;
                break;
            case kSelf:
                if (reg == a + 1)
                    run.setter = pc;
                break;
            case kTForLoop:
                if (reg >= a + 2)
                    run.setter = pc;
                break;
            case kForLoop:
            case kForPrep:
            case kJump: {
                const int offset = int(operandBx(i)) - kSignedBxBias;
                if (offset >= 0 && pc + 1 + offset <= last)
                    pc += offset;
                break;
            }
            case kCall:
            case kTailCall:
                if (reg >= a)
                    run.setter = pc;
                break;
            case kSetList:
                if (operandC(i) == 0)
                    ++pc;
                break;
            case kClosure: {
                const unsigned nested = operandBx(i);
                const unsigned upvalues = nested < unsigned(p.sizep) ? p.p[nested]->nups : 0;
                run.read += upvalues;
                pc += int(upvalues);
                break;
            }
            default:
                break;
        }
    }
    return run;
}

// ldebug.c:getobjname(L, ci, reg) of a function standing at `pc`: the local variables looked at before one is found
// live in the register, else the symbolic run; again from the lower register a MOVE into it copied.
double nameWork(const Proto& p, int pc, unsigned reg) {
    double locals = 0, instructions = 0;
    while (true) {
        int wanted = int(reg) + 1, looked = 0;
        bool named = false;
        while (!named && looked < p.sizelocvars && p.locvars[looked].startpc <= pc) {
            named = pc < p.locvars[looked].endpc && --wanted == 0;
            ++looked;
        }
        locals += looked;
        if (named)
            break;
        const SymbolicRun run = symbolicRun(p, pc, reg);
        instructions += run.read;
        const std::uint32_t setter = p.code[run.setter];
        if (opcodeOf(setter) != kMove || operandB(setter) >= operandA(setter))
            break;
        reg = operandB(setter);
    }
    return locals / kScannedLocalsPerUnit + instructions / kWalkedInstructionsPerUnit;
}

bool makesText(const Value& value) { return value.tt == LUA_TSTRING || value.tt == LUA_TNUMBER; }

// The operand a type error of the instruction names, when it lies in the frame (luaG_typeerror looks for a name
// only then); both operands of an arithmetic step whose first is a string, which may or may not read as a number.
double typeErrorWork(const SavedFrame& frame) {
    const Proto& p = *frame.proto;
    const std::uint32_t i = p.code[frame.pc];
    const unsigned a = operandA(i), b = operandB(i), c = operandC(i);
    switch (opcodeOf(i)) {
        case kGetTable:
        case kSelf:
        case kUnm:
        case kLen:
            return nameWork(p, frame.pc, b);
        case kSetTable:
        case kCall:
        case kTailCall:
            return nameWork(p, frame.pc, a);
        case kTForLoop:
            return nameWork(p, frame.pc, a + 3);
        case kAdd:
        case kSub:
        case kMul:
        case kDiv:
        case kMod:
        case kPow: {
            // lvm.c:Arith fails on the first operand unless it reads as a number (luaG_aritherror).
            const Value& first = namesConstant(b) ? p.k[constantIndex(b)] : frame.base[b];
            double work = 0;
            if (!namesConstant(b) && first.tt != LUA_TNUMBER)
                work += nameWork(p, frame.pc, b);
            if (!namesConstant(c) && makesText(first))
                work += nameWork(p, frame.pc, c);
            return work;
        }
        case kConcat: {
            // lvm.c:luaV_concat joins from the right: it fails at the rightmost operand that makes no text, or at
            // the one left of the last when both make none (luaG_concaterror names the left one then).
            for (unsigned r = c + 1; r-- > b;) {
                if (makesText(frame.base[r]))
                    continue;
                if (r == c && r > b && !makesText(frame.base[r - 1]))
                    --r;
                return nameWork(p, frame.pc, r);
            }
            return 0;
        }
        default:
            return 0;
    }
}

// Whether `message` is one Lua made in the frame `depth` below the running one: its position, as ldebug.c:addinfo
// and luaL_where write it, then `kind`.
bool madeAt(lua_State* L, int depth, std::string_view message, std::string_view kind) {
    lua_Debug frame;
    if (lua_getstack(L, depth, &frame) == 0 || lua_getinfo(L, "Sl", &frame) == 0 || frame.currentline <= 0)
        return false;
    const std::string position = std::string(frame.short_src) + ":" + std::to_string(frame.currentline) + ": ";
    return message.substr(0, position.size()) == position && message.substr(position.size(), kind.size()) == kind;
}

}  // namespace

double namingWork(lua_State* L, int depth, const char* message, std::size_t length) {
    const std::string_view text(message, length);
    const SavedFrame raised = interp::savedFrame(L, depth);
    if (raised.proto)
        return madeAt(L, depth, text, "attempt to ") ? typeErrorWork(raised) : 0;
    // ldebug.c:getfuncname names the function only from the instruction of a Lua caller that called it.
    const SavedFrame caller = interp::savedFrame(L, depth + 1);
    if (!caller.proto || !(madeAt(L, depth + 1, text, "bad argument #") || madeAt(L, depth + 1, text, "calling '")))
        return 0;
    const std::uint32_t call = caller.proto->code[caller.pc];
    const unsigned op = opcodeOf(call);
    return op == kCall || op == kTailCall || op == kTForLoop ? nameWork(*caller.proto, caller.pc, operandA(call)) : 0;
}

}  // namespace lu::sandbox
