// The work and memory bound of a sandboxed run. Work counts Lua instructions, bytes allocated and what the bounded
// library functions report of their own loops; a run also ends once it has taken about a second, which bounds what
// nothing counts (a comparison of two long strings is one instruction). The clock is read once per twenty
// instructions and at each work checkpoint, never per allocation. No single block may be large: what one
// instruction does to a value (rehash a table, compare or convert a string) is bounded by its size, and no check
// runs inside it. One thread at a time per state.
#pragma once

#include <cstddef>
#include <limits>

#include "kxvfs/lua/kx_lua.h"

namespace lu::sandbox {

// The work one bounded call may do: far above what any real user text or auxiliary function needs, far below a
// noticeable pause.
constexpr double kCallWork = 10'000'000;

// Work that many bounded calls draw on together, such as the user texts of one export. A call may do no more than
// is left and is charged what it did, or the time it took beyond a millisecond at its bound's rate where that is
// more; a call stopped for too much work is charged all it was allowed, whether its work or its clock ran out. So
// what is left depends on the clock only for calls far slower than any real user text.
struct SharedWork {
    double left = std::numeric_limits<double>::infinity();
    // Whether the last call that drew on it was stopped for too much work.
    bool lastStopped = false;
};

// kx_lua_pcall of the function below its `nargs` arguments, with every result kept, stopped with the error "too
// much work" once its work (at most kCallWork, and what `shared` has left) or time runs out and with "not enough
// memory" once it has grown its memory by a bounded amount or asks for a block beyond a bounded size.
int boundedCall(lua_State* L, int nargs, SharedWork* shared = nullptr);

// Inside a bounded call: compiles `text` as luaL_loadstring does and pushes the function, or raises the compile's
// error. Some constructs compile in time that grows with the square of their length, so the text is read a piece at
// a time and the bound checked between pieces; a compile it stops raises "too much work".
void boundedLoadString(lua_State* L, const char* text, std::size_t size);

// Adds work done inside a library function of this state; raises "too much work" when the running bounded call has
// no more. Outside a bounded call it does nothing.
void chargeWork(lua_State* L, double units);

}  // namespace lu::sandbox
