// Lua states of the system: named, tracked in one process-wide registry with their allocation and load
// statistics, with the system's libraries and loaders.
// - kx_lua_newstate never returns null: a state that cannot be made has been reported to the memory-failure
//   handler and raises std::bad_alloc.
// - kx_lua_pcall has lua_pcall's contract; errors are returned, never raised. It also tracks states made
//   elsewhere (named by their address) until they are closed.
// - An error outside any protected call logs the ALERT "Lua panic: %s" and throws kx::LuaPanic instead of
//   ending the process; the state may only be closed after that.
// One thread at a time per state; the registry itself may be used from any thread.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "kxvfs/lua/kx_lua.h"
#include "kxvfs/lua/state_stats.h"

namespace kx {

struct LuaPanic : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Totals of the states closed so far.
struct LuaClosedTotals {
    std::uint64_t current_bytes = 0;
    std::uint64_t peak_bytes = 0;
    double allocation_time = 0;
    std::uint64_t closed_states = 0;
};

}  // namespace kx

lua_State* kx_lua_newstate(const char* name);
void kx_lua_close(lua_State* L);
int kx_lua_pcall(lua_State* L, int nargs, int nresults, int errfunc);

// Loads a script file as a chunk through the state's chunk source, where the sandbox level allows the path.
// 0 with the chunk pushed; otherwise a status with one message pushed: LUA_ERRFILE for a missing name ("no
// filename given"), a refused path ("can't open '%s': sandbox violation") or a file that is not there ("no
// file '%s'"), or what compiling gave.
int lua_loadfile(lua_State* L, const char* filename);

int kx_lua_sandbox_level(lua_State* L);
// The path is in the current, write or temporary folder.
bool kx_lua_sandbox_readable(lua_State* L, const char* path);
// The path is in the write or temporary folder.
bool kx_lua_sandbox_writable(lua_State* L, const char* path);
// Pushes nil and "%s(%s): sandbox violation" ("%s(): ..." without an argument), logs it and returns 2, so a
// library function can return its result directly.
int kx_lua_sandbox_violation(lua_State* L, const char* function, const char* argument);

// Diagnostics: a copy of a tracked state's record (false when the state is not tracked), and the totals.
bool kx_lua_state_stats(lua_State* L, LuaStateStats& out);
kx::LuaClosedTotals kx_lua_closed_totals();

// Registry keys that other parts of the layer share: strings, as every key of the registry, so that where an entry
// lies in it, and so the order the collector visits it in, never hangs on an address.
extern const char kx_lua_sandbox_level_key[];
