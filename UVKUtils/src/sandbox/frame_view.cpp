/*
 * Reads the frame a hook interrupts straight from the interpreter's state, reinterpreted through
 * the layout structs. The constructor captures the state, the frame's base, its function slot and
 * that slot's closure, and every accessor indexes from those four. savedFrame steps back through
 * the CallInfo array by depth, and nestedCalls copies the two C-call counters.
 */
#include "frame_view.h"

#include "chunk_dump.h"

namespace lu::interp {
namespace {

using namespace layout;

const State& stateOf(lua_State* L) { return *reinterpret_cast<const State*>(L); }

const Value kNilValue{};

}  // namespace

Frame::Frame(lua_State* L) : state_(&stateOf(L)) {
    base_ = state_->base;
    func_ = state_->ci->func;
    closure_ = static_cast<const Closure*>(func_->gc);
}

const Value& Frame::rk(unsigned operand) const {
    return lu::chunk::namesConstant(operand) ? constant(lu::chunk::constantIndex(operand)) : reg(operand);
}

const Value& Frame::constant(unsigned index) const {
    return index < unsigned(proto().sizek) ? proto().k[index] : kNilValue;
}

unsigned Frame::valuesFrom(unsigned first) const {
    const Value* from = base_ + first;
    return state_->top > from ? unsigned(state_->top - from) : 0;
}

unsigned Frame::varargs() const {
    const auto slots = unsigned(base_ - func_);
    // The gap between the function slot and the base holds the function, the fixed parameters and
    // the extras. For example, a gap of 6 with numparams 2 gives 6 - 1 - 2 = 3 extras; a gap of 1
    // + numparams or less gives 0.
    return slots > 1u + proto().numparams ? slots - 1u - proto().numparams : 0;
}

unsigned Frame::openUpvaluesFrom(unsigned first) const {
    unsigned count = 0;
    // The list is walked from its head only while upvalues point at or above `first`, so it is
    // taken to run from higher stack slots to lower.
    for (const UpVal* u = state_->openupval; u && u->v >= base_ + first; u = u->next)
        ++count;
    return count;
}

SavedFrame savedFrame(lua_State* L, int depth) {
    const State& state = stateOf(L);
    // Depth 0 is the running call, and the number of CallInfos above baseCi bounds the depth, so
    // the base CallInfo itself is never read.
    if (depth < 0 || depth >= state.ci - state.baseCi)
        return {};
    const CallInfo& ci = state.ci[-depth];
    const auto* closure = static_cast<const Closure*>(ci.func->gc);
    if (closure->isC)
        return {nullptr, 0, ci.base};
    // The running frame's counter lives in the state until a call saves it, as ldebug.c:currentpc reads it.
    const std::uint32_t* saved = depth == 0 ? state.savedpc : ci.savedpc;
    // The -1 is there because the saved counter points one past the instruction the frame stands
    // at.
    return {closure->p, int(saved - closure->p->code) - 1, ci.base};
}

NestedCalls nestedCalls(lua_State* L) {
    const State& state = stateOf(L);
    return {state.nCcalls, state.baseCcalls};
}

}  // namespace lu::interp
