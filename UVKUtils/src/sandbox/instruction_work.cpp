/*
 * Prices one instruction from the values it takes in the running frame. instructionWork decodes
 * the operands, switches on the opcode and adds to the base unit whatever that opcode implies:
 * table chain nodes walked, values moved, string bytes converted, compared or copied, and open
 * upvalues walked. Each is divided by its rate from work_rates.h. Table walks go through the table
 * view with a node budget taken from `limit`, and they update `chains`. Opcodes that may add a key
 * report their table in `stores`.
 */
#include "instruction_work.h"

#include <optional>

#include "chunk_dump.h"
#include "frame_view.h"
#include "number_text.h"
#include "planned_strings.h"
#include "table_view.h"
#include "work_rates.h"

namespace lu::sandbox {
namespace {

using namespace lu::chunk;
using interp::Frame;
using interp::layout::Value;

double moved(double values) { return values / kMovedValuesPerUnit; }
double converted(std::size_t bytes) { return static_cast<double>(bytes) / kConvertedBytesPerUnit; }

// A lookup of `key` in the table `holder` holds, or the walks of storing it there; anything else is indexed through
// a metamethod, a call of its own.
double tableStep(const Value& holder, const Value& key, double limit, interp::LongestChains& chains,
                 bool stores = false) {
    const auto* table = interp::tableOf(holder);
    if (!table)
        return 0;
    // The unit limit becomes a node budget, and the nodes walked are turned back into units. For
    // example, at a hypothetical 4 nodes per unit, a limit of 10 allows at most 40 nodes.
    const double nodes = limit * kChainNodesPerUnit;
    return (stores ? interp::insertNodes(*table, key, nodes, chains) : interp::lookupNodes(*table, key, nodes, chains)) /
           kChainNodesPerUnit;
}

// CONCAT joins registers B to C: their bytes copied, numbers written out and made strings first, one new string
// made of them all.
double concatWork(lua_State* L, const Frame& frame, unsigned first, unsigned last, const StringTableLoad& strings) {
    std::size_t bytes = 0;
    double numbers = 0;
    std::optional<interp::PlannedStrings> plan;
    for (unsigned r = first; r <= last; ++r) {
        const Value& value = frame.reg(r);
        if (value.tt == LUA_TNUMBER) {
            // PlannedStrings is built only at the first number, so joining strings alone never
            // constructs it.
            if (!plan)
                plan.emplace(L);
            // A number's written length counts with the bytes copied, and the cost of writing it
            // is added separately.
            const NumberString made = numberString(value.n, *plan);
            bytes += made.length;
            numbers += made.work;
        } else {
            bytes += interp::stringLength(value);
        }
    }
    // Each register in B..C counts as one moved value, so B=2, C=4 moves 3. On top of that come
    // copying the joined bytes, interning them in the string table, and writing out any numbers.
    return moved(last - first + 1) + static_cast<double>(bytes) / kCopiedBytesPerUnit + strings.internWork(bytes) +
           numbers;
}

// A tail call moves the called function's frame down over the caller's.
double tailCallFrame(const Value& called) {
    if (called.tt != LUA_TFUNCTION)
        return 0;
    const auto* closure = static_cast<const interp::layout::Closure*>(called.gc);
    // A Lua callee's maxstacksize counts as values moved down. A C function or a value that is not
    // a function adds nothing.
    return closure->isC ? 0 : closure->p->maxstacksize;
}

}  // namespace

StepWork instructionWork(lua_State* L, std::uint32_t instruction, const StringTableLoad& strings,
                         interp::LongestChains& chains, double limit) {
    const Frame frame(L);
    const unsigned a = operandA(instruction), b = operandB(instruction), c = operandC(instruction);
    StepWork step;
    double& work = step.work;
    switch (opcodeOf(instruction)) {
        case kGetGlobal:
        case kSetGlobal: {
            // Globals are priced as a lookup in the closure's environment, so a table Value is
            // built around it; the key is constant Bx.
            Value env{};
            env.gc = frame.environment();
            env.tt = LUA_TTABLE;
            work += tableStep(env, frame.constant(operandBx(instruction)), limit, chains,
                              opcodeOf(instruction) == kSetGlobal);
            if (opcodeOf(instruction) == kSetGlobal)
                step.stores = frame.environment();
            break;
        }
        case kGetTable:
        case kSelf:
            work += tableStep(frame.reg(b), frame.rk(c), limit, chains);
            break;
        case kSetTable:
            work += tableStep(frame.reg(a), frame.rk(b), limit, chains, true);
            step.stores = interp::tableOf(frame.reg(a));
            break;
        case kLen:
            if (const auto* table = interp::tableOf(frame.reg(b)))
                work += interp::lengthSearchSteps(*table, limit * kChainNodesPerUnit, chains) / kChainNodesPerUnit;
            break;
        case kAdd:
        case kSub:
        case kMul:
        case kDiv:
        case kMod:
        case kPow:
            // An arithmetic operand that is a string is converted to a number first. Other
            // operands add 0 bytes.
            work += converted(interp::stringLength(frame.rk(b)) + interp::stringLength(frame.rk(c)));
            break;
        case kUnm:
            work += converted(interp::stringLength(frame.reg(b)));
            break;
        case kForPrep:
            // FORPREP converts its initial value, limit and step (registers A to A+2) when they
            // are strings.
            work += converted(interp::stringLength(frame.reg(a)) + interp::stringLength(frame.reg(a + 1)) +
                              interp::stringLength(frame.reg(a + 2)));
            break;
        case kLessThan:
        case kLessEqual:
            work += static_cast<double>(interp::stringLength(frame.rk(b)) + interp::stringLength(frame.rk(c))) /
                    kComparedBytesPerUnit;
            break;
        case kConcat:
            work += concatWork(L, frame, b, c, strings);
            break;
        case kCall:
            // B of 0 means the arguments run up to the top the previous open instruction left,
            // counted from A+1. Otherwise B-1 are passed.
            work += moved(b ? b - 1 : frame.valuesFrom(a + 1));
            break;
        case kTailCall:
            work += moved((b ? b - 1 : frame.valuesFrom(a + 1)) + tailCallFrame(frame.reg(a)));
            break;
        case kReturn:
            // A return also closes every open upvalue of this frame, so they are counted from
            // register 0.
            work += moved((b ? b - 1 : frame.valuesFrom(a)) + frame.openUpvaluesFrom(0));
            break;
        case kVararg:
            work += moved(b ? b - 1 : frame.varargs());
            break;
        case kSetList:
            // SETLIST with B of 0 stores every value from A+1 up to the top.
            work += moved(b ? b : frame.valuesFrom(a + 1));
            step.stores = interp::tableOf(frame.reg(a));
            break;
        case kLoadNil:
            // LOADNIL clears A..B inclusive: A=2, B=5 moves 4 values, and B below A moves none.
            work += moved(b >= a ? b - a + 1 : 0);
            break;
        case kClose:
            work += moved(frame.openUpvaluesFrom(a));
            break;
        case kClosure: {
            // Each upvalue of the new closure that is a local of this function is looked for among its open ones,
            // which grow by those it opens.
            const unsigned index = operandBx(instruction);
            const auto& proto = frame.proto();
            // A closure with no upvalue walks nothing.
            if (index < unsigned(proto.sizep) && proto.p[index]->nups > 0) {
                const double upvalues = proto.p[index]->nups;
                // Each upvalue walks the open list plus, on average, half the upvalues this
                // closure opens. For example, 4 upvalues with 3 already open cost 4 × (1 + 3 + 2)
                // = 24 nodes.
                work += upvalues * (1 + frame.openUpvaluesFrom(0) + upvalues / 2) / kChainNodesPerUnit;
            }
            break;
        }
        default:
            break;
    }
    return step;
}

}  // namespace lu::sandbox
