// The work and memory bound of a sandboxed run, counted in work and never in time, so that a run's outcome is
// the same on any machine, under any load, in any build. Work charges what each step did, read from the values it
// took and made, at the rates of work_rates.h: each instruction its own step and what it did to the values it
// takes (instruction_work.h), each rehash of a table the keys it re-inserted along their chains (table_view.h),
// each string the run makes or looks up the chain of the string table it walks (string_table_load.h), each
// library function the values and bytes it reads and writes (bounded_library.h), each token of a compiled text what
// the compiler does on it (compile_work.h), and each byte allocated. LOOPS.md lists every loop of the interpreter
// a text can reach and what charges it. No single block may be large, and a run may grow its memory by a bounded
// amount. A clock of the thread's processor time stops a call only as a last resort, for loops the count cannot see
// (base functions the auxiliary script hands on): once the call has taken ten times what its allowed work takes at
// the slowest rate, beyond room for stalls that are not its work; it is read as the call starts and once every
// thousand or so steps, and whole collections inside the call are not counted. A stop for work, whatever found
// it, and the memory bound's refusal end the call: whatever caught the error, the next step raises it again. A
// call that failed or grew its memory much leaves no garbage and no grown tables for later calls. The state's
// collector runs only as whole collections (whole_collections.h), so no charge hangs on how far an incremental step
// got. One thread at a time per state.
#pragma once

#include <cstddef>
#include <limits>

#include "kxvfs/lua/kx_lua.h"

namespace lu::sandbox {

// The most work one bounded call may do: far above what any real user text or auxiliary function needs, far
// below a noticeable pause.
constexpr double kCallWork = 10'000'000;

// The last resort's allowance: processor time for each unit the call is allowed, ten times what a unit of the
// slowest kind takes, and room for stalls the thread's time counts that are not the call's work (page faults, the
// host taking the processor away: 6-17 ms at a time on a busy or virtual machine), which a short text's allowance
// alone would not cover.
constexpr double kClockSecondsPerUnit = 1e-6;
constexpr double kClockStallSeconds = 0.25;

// What a text may do on its own: in proportion to its length, as what a text of plain fields costs is, so a short
// text that never ends costs little and a long list of fields gets what it needs (an ordinary field costs a few
// units a byte).
constexpr double kTextBaseWork = 1'000;
constexpr double kTextWorkPerByte = 32;
double textWork(std::size_t textBytes);

// Work that many bounded calls draw on together beyond their own, such as the user texts of one export: what is
// left grows by `perCall` as each call starts. A call that ends is charged its work beyond its own; a call stopped
// for too much work is charged all it was allowed, whether its work or the clock ran out, so what is left never
// depends on the clock.
struct SharedWork {
    double left = std::numeric_limits<double>::infinity();
    double perCall = 0;
    // Whether the last call that drew on it was stopped for too much work, and the work it was charged in all.
    bool lastStopped = false;
    double lastWork = 0;
};

// kx_lua_pcall of the function below its `nargs` arguments, on a thread of its own (so the stack and frames it grew
// go with it), with every result kept, stopped once its work runs out (`own`, and what `shared` has left, at most
// kCallWork) with one error whatever found it (a step, a library function, the compiler, the clock): where the
// text was, as Lua names a position ("[string \"...\"]:3:"), then "too much work"; and with "not enough memory"
// once it has grown its memory by a bounded amount or asks for a block beyond a bounded size. Either ends the call,
// whatever catches it.
int boundedCall(lua_State* L, int nargs, SharedWork* shared = nullptr, double own = kCallWork);

// Inside a bounded call: compiles `text` as luaL_loadstring does and pushes the function, or raises the compile's
// error. The text is read a token at a time, each charged before the compiler reads it; a compile the bound stops
// raises "too much work" at the line of the token it refused.
void boundedLoadString(lua_State* L, const char* text, std::size_t size);

// What library functions report of their own loops to the running bounded call, before the loops run; each raises
// "too much work" when the call has no more, and does nothing outside a bounded call.
// Work in units, as work_rates.h sets them; and what the running call may still be charged before it is stopped
// (infinite outside a bounded call), so that a replacement adding up a long loop's work stops where the call would.
void chargeWork(lua_State* L, double units);
double chargeableWork(lua_State* L);
// `count` values passed, moved or pushed; `count` calls of a function from C (the library's own entry included).
void chargeValues(lua_State* L, double count);
void chargeCalls(lua_State* L, double count);
// On the table at `index`: the length search (#t), the lookups of the integer keys `first` to `last`, a walk of
// every entry in the order next() gives them, and, once the function is done, any rehash it caused.
void chargeTableLength(lua_State* L, int index);
// The work of looking the key at `key` up in the table at `index` (lua_gettable), the chain it walks, counted up to
// what the running call may still do, for the caller to charge; 0 outside a bounded call.
double tableLookupWork(lua_State* L, int index, int key);
void chargeTableRange(lua_State* L, int index, double first, double last);
// `count` elements moved one key over, each read from the keys from `readFirst` and written to those from
// `writeFirst`; a write of a key the table lacks adds it, and may rehash the table.
void chargeTableMoves(lua_State* L, int index, double readFirst, double writeFirst, double count);
void chargeTableTraversal(lua_State* L, int index);
void watchTable(lua_State* L, int index);
// Strings of `bytes` compared in order or read as numbers.
void chargeComparedBytes(lua_State* L, std::size_t bytes);
void chargeConvertedBytes(lua_State* L, std::size_t bytes);
// `count` strings of `length` bytes each made or looked up (their bytes copied and compared in their chain), and
// a string of `bytes` built by the library's buffer.
void chargeMadeStrings(lua_State* L, std::size_t length, std::size_t count = 1);
void chargeBuffer(lua_State* L, std::size_t bytes);
// Once the string of the last chargeBuffer is built, of `bytes` when more than that said: what building it beyond
// that took, and what its pieces added to their chains.
void chargeBufferBuilt(lua_State* L, std::size_t bytes = 0);

// The work of a library call counted as it ran, charged at once: `units`; `strings` strings of `stringBytes` bytes in
// all made one at a time (their bytes copied and each one's chain walked); and, when `built`, a string of `builtBytes`
// the library's buffer built among them (charged as chargeBuffer and chargeBufferBuilt charge one, on the string
// table as it is now, which holds its pieces).
struct CountedWork {
    double units = 0;
    std::size_t strings = 0;
    std::size_t stringBytes = 0;
    bool built = false;
    std::size_t builtBytes = 0;
};
void chargeCounted(lua_State* L, const CountedWork& work);
// The same without raising: a call it leaves without work to do stops at its next step or charge. For the end of a
// library call, which the next step of the call follows, and for an error on its way out of one.
void chargeCountedLater(lua_State* L, const CountedWork& work);

// Whether an error of `status` that something inside a bounded call caught must end the call all the same: the call
// was stopped for too much work, or its memory bound refused a block (LUA_ERRMEM). False outside a bounded call.
bool errorEndsCall(lua_State* L, int status);

}  // namespace lu::sandbox
