// The work and memory bound of a sandboxed run, counted in work and never in time, so that a run's outcome is
// the same on any machine, under any load, in any build. Work counts Lua instructions, bytes allocated, the steps
// of the bounded library functions' own loops and the tokens the compiler reads, and charges what one of them may
// do beyond its count by the sizes it may act on: an instruction the longest string it may compare or convert (a
// register of the running function or a constant that an order or arithmetic instruction takes), every step the
// largest block the code has built (a lookup walks a chain of a table's hash part), each token the tokens before
// it (the compiler walks its lists of jumps and its constants). No single block may be large, and a run may grow
// its memory by a bounded amount. A clock stops a call only as a last resort, far above what its allowed work
// takes; it is read once every thousand or so steps, so a call that ends sooner reads it only as it starts. One
// thread at a time per state.
#pragma once

#include <cstddef>
#include <limits>

#include "kxvfs/lua/kx_lua.h"

namespace lu::sandbox {

// The work one bounded call may do: far above what any real user text or auxiliary function needs (an ordinary
// text does a few hundred units), far below a noticeable pause.
constexpr double kCallWork = 10'000'000;

// Work that many bounded calls draw on together, such as the user texts of one export: what is left grows by
// `perCall` as each call starts, and a call may do no more than is left. A call that ends is charged its work; a
// call stopped for too much work is charged all it was allowed, whether its work or the clock ran out, so what is
// left never depends on the clock.
struct SharedWork {
    double left = std::numeric_limits<double>::infinity();
    double perCall = 0;
    // Whether the last call that drew on it was stopped for too much work.
    bool lastStopped = false;
};

// kx_lua_pcall of the function below its `nargs` arguments, with every result kept, stopped with the error "too
// much work" once its work (at most kCallWork, and what `shared` has left) runs out, and with "not enough memory"
// once it has grown its memory by a bounded amount or asks for a block beyond a bounded size.
int boundedCall(lua_State* L, int nargs, SharedWork* shared = nullptr);

// Inside a bounded call: compiles `text` as luaL_loadstring does and pushes the function, or raises the compile's
// error. The text is read a piece at a time, its tokens charged and the bound checked between pieces; a compile it
// stops raises "too much work".
void boundedLoadString(lua_State* L, const char* text, std::size_t size);

// Adds `steps` steps of a loop inside a library function of this state, or the work of comparing or converting a
// string of `bytes` bytes; raises "too much work" when the running bounded call has no more. Outside a bounded
// call they do nothing.
void chargeWork(lua_State* L, double steps);
void chargeStringWork(lua_State* L, std::size_t bytes);

}  // namespace lu::sandbox
