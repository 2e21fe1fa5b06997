// The Lua function a count hook interrupts, read from the interpreter's own frame: its registers, its constants,
// the values above its live ones, its extra arguments and the open upvalues of its stack. Only valid inside the
// hook, before anything changes the stack. Read-only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kxvfs/lua/kx_lua.h"
#include "lua_layout.h"

namespace lu::interp {

class Frame {
public:
    // The running Lua function's frame.
    explicit Frame(lua_State* L);

    const layout::Value& reg(unsigned r) const { return base_[r]; }
    // An RK operand: a constant when its high bit says so, else a register. A constant index out of range reads
    // as nil.
    const layout::Value& rk(unsigned operand) const;
    const layout::Value& constant(unsigned index) const;
    const layout::Table* environment() const { return closure_->env; }
    const layout::Proto& proto() const { return *closure_->p; }

    // Registers from `first` to the top the last instruction left (an open call or vararg list).
    unsigned valuesFrom(unsigned first) const;
    // The extra arguments of a vararg function.
    unsigned varargs() const;
    // Open upvalues at or above register `first`, as closing or creating upvalues walks them.
    unsigned openUpvaluesFrom(unsigned first) const;

private:
    const layout::State* state_;
    const layout::Value* base_;
    const layout::Value* func_;
    const layout::Closure* closure_;
};

// A frame of a thread's list of calls, `depth` frames below its running one, as Lua's debug functions read it: the
// Lua function it runs, the instruction it stands at (its saved program counter) and its registers; no function for
// a frame of a C function or below the thread's first. Read-only, and valid while the frame is.
struct SavedFrame {
    const layout::Proto* proto = nullptr;
    int pc = 0;
    const layout::Value* base = nullptr;
};
SavedFrame savedFrame(lua_State* L, int depth);

// How deeply a thread's calls from C are nested now (nCcalls), and how deeply they were where its run began
// (baseCcalls: a coroutine's resume).
struct NestedCalls {
    unsigned now = 0;
    unsigned atStart = 0;
};
NestedCalls nestedCalls(lua_State* L);

// The length of the string a value holds, 0 for a value of another kind; the table a value holds, or null.
inline std::size_t stringLength(const layout::Value& value) {
    return value.tt == layout::kString ? static_cast<const layout::String*>(value.gc)->length : 0;
}
inline const layout::Table* tableOf(const layout::Value& value) {
    return value.tt == layout::kTable ? static_cast<const layout::Table*>(value.gc) : nullptr;
}
// The raw value at a stack index of the API.
inline const layout::Value& stackValue(lua_State* L, int index) {
    const auto& state = *reinterpret_cast<const layout::State*>(L);
    return index > 0 ? state.base[index - 1] : state.top[index];
}

}  // namespace lu::interp
