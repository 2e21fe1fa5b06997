/*
 * Keeps a process-wide map, under one lock, from each Lua state to its statistics record, plus
 * totals of the states already retired. kx_lua_newstate makes the record and its small-block
 * allocator first, passes the record to lua_newstate as kx_lua_alloc's user data, and stores the
 * state's name and main thread in the registry. States made elsewhere get a record on their first
 * kx_lua_pcall, together with a registry userdata whose collection retires it. kx_lua_pcall times
 * each outermost protected call into a decaying average of busy time, and kx_lua_close retires the
 * record once lua_close has returned.
 */
#include "kxvfs/lua/state.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "kx/clock.h"
#include "kx/critical_section.h"
#include "kx_log/log.h"
#include "kxvfs/lua/memory.h"
#include "kxvfs/lua/small_allocator.h"
#include "win32/debug.h"

const char kx_lua_sandbox_level_key[] = "kx.sandbox_level";

namespace {

// Where a state made here keeps its main thread, so that calls made on one of its coroutines count for it.
const char main_state_key[] = "kx.main_state";
// Where a state keeps the userdata whose collection retires its record, and the metatable that says so.
const char sentinel_key[] = "kx.sentinel";
const char sentinel_metatable_key[] = "kx.sentinel_metatable";

struct LuaStateRegistry {
    kx::CriticalSection lock{0};
    std::unordered_map<lua_State*, LuaStateStats*> states;
    kx::LuaClosedTotals totals;
};

LuaStateRegistry& registry() {
    // Never destroyed: states may be closed by static destructors of other modules' objects.
    static LuaStateRegistry* r = new LuaStateRegistry;
    return *r;
}

[[maybe_unused]] LuaStateRegistry& registry_at_startup = registry();

void free_record(LuaStateStats* stats) {
    if (stats->small_allocator)
        LuaSmallAllocator::destroy(stats->small_allocator);
    stats->~LuaStateStats();
    // The allocator goes first because its pointer lives in the record; both go back through
    // kx_lua_core_alloc.
    kx_lua_core_alloc(nullptr, stats, sizeof(LuaStateStats), 0);
}

// Null when the memory cannot be had (already reported).
LuaStateStats* make_record(const char* name) {
    void* memory = kx_lua_core_alloc(nullptr, nullptr, 0, sizeof(LuaStateStats));
    if (!memory)
        return nullptr;
    auto* stats = new (memory) LuaStateStats;
    stats->last_sample_time = kx_clock_seconds();
    std::size_t length = std::min(std::strlen(name), LuaStateStats::kNameCapacity);
    std::memcpy(stats->name, name, length);
    stats->name[length] = 0;
    stats->name_length = static_cast<std::uint8_t>(length);
    // The allocator's pages and large blocks come from kx_lua_core_alloc, so they also count in
    // the core statistics.
    stats->small_allocator = LuaSmallAllocator::create(kx_lua_core_alloc, nullptr);
    if (!stats->small_allocator) {
        free_record(stats);
        return nullptr;
    }
    return stats;
}

void retire(lua_State* L) {
    LuaStateRegistry& r = registry();
    std::lock_guard guard(r.lock);
    auto found = r.states.find(L);
    if (found == r.states.end())
        return;
    LuaStateStats* stats = found->second;
    // A closed state's counts are added to the totals, so kx_lua_closed_totals sums all retired
    // states.
    r.totals.current_bytes += stats->current_bytes;
    r.totals.peak_bytes += stats->peak_bytes;
    r.totals.allocation_time += stats->allocation_time;
    ++r.totals.closed_states;
    r.states.erase(found);
    free_record(stats);
}

int track_gc(lua_State* L) {
    retire(L);
    return 0;
}

// The state a call on L counts for: the main thread of a state made here, else L itself.
lua_State* tracked_state(lua_State* L) {
    lua_pushstring(L, main_state_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* main = static_cast<lua_State*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    // States from elsewhere have no main_state_key, so lua_touserdata sees nil and the thread
    // counts for itself.
    return main ? main : L;
}

void install_sentinel(lua_State* L) {
    lua_pushstring(L, sentinel_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    // A full userdata under the key means the sentinel is already installed, so each state gets
    // one.
    bool present = lua_isuserdata(L, -1) && !lua_islightuserdata(L, -1);
    lua_pop(L, 1);
    if (present)
        return;
    lua_pushstring(L, sentinel_key);
    // Size 0: the userdata exists only to carry the metatable whose __gc calls track_gc.
    lua_newuserdata(L, 0);
    lua_pushstring(L, sentinel_metatable_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushcfunction(L, track_gc);
        lua_setfield(L, -2, "__gc");
        lua_pushstring(L, sentinel_metatable_key);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_setmetatable(L, -2);
    // Held by the registry, the sentinel is collected only when the state closes, and that retires
    // its record.
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// The record of a state, made for states from elsewhere on their first protected call. Null when no record
// could be made.
LuaStateStats* find_or_track(lua_State* L) {
    LuaStateRegistry& r = registry();
    {
        std::lock_guard guard(r.lock);
        auto found = r.states.find(L);
        if (found != r.states.end())
            return found->second;
    }
    char name[24];
    std::snprintf(name, 21, "0x%p", static_cast<void*>(L));
    LuaStateStats* stats = make_record(name);
    if (!stats)
        return nullptr;
    {
        std::lock_guard guard(r.lock);
        // The record was made outside the lock; if another thread inserted one meanwhile, that one
        // wins and this one is freed.
        auto [at, inserted] = r.states.emplace(L, stats);
        if (!inserted) {
            free_record(stats);
            return at->second;
        }
    }
    install_sentinel(L);
    return stats;
}

int panic(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    std::string message = text ? text : "";
    kx_log_printf("LUA", KX_LOG_ALERT, "Lua panic: %s", message.c_str());
    if (IsDebuggerPresent())
        DebugBreak();
    // Ending the host process would lose the user's work: the call boundary of the host call catches this.
    throw kx::LuaPanic("Lua panic: " + message);
}

}  // namespace

lua_State* kx_lua_newstate(const char* name) {
    LuaStateStats* stats = make_record(name);
    if (!stats)
        throw std::bad_alloc();
    lua_State* L = lua_newstate(kx_lua_alloc, stats);
    if (!L) {
        free_record(stats);
        throw std::bad_alloc();
    }
    lua_atpanic(L, panic);
    lua_pushstring(L, name);
    lua_setfield(L, LUA_REGISTRYINDEX, "KX.id");
    lua_pushstring(L, main_state_key);
    // The main thread's own address, so that tracked_state on any coroutine of this state finds
    // the main thread.
    lua_pushlightuserdata(L, L);
    lua_rawset(L, LUA_REGISTRYINDEX);

    LuaStateStats* stale = nullptr;
    {
        LuaStateRegistry& r = registry();
        std::lock_guard guard(r.lock);
        auto [at, inserted] = r.states.emplace(L, stats);
        // An entry for the same address is a leftover record; it is replaced here and freed after
        // the lock is released.
        if (!inserted) {
            stale = at->second;
            at->second = stats;
        }
    }
    if (stale)
        free_record(stale);
    kx_log_printf("LUA", KX_LOG_TRACE, "Created state \"%s\" - %p", name, static_cast<void*>(L));
    return L;
}

void kx_lua_close(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, "KX.id");
    const char* name = lua_isstring(L, -1) ? lua_tostring(L, -1) : "!!!missing KX.id!!!";
    kx_log_printf("LUA", KX_LOG_TRACE, "Deleted state \"%s\" - %p", name, static_cast<void*>(L));
    lua_close(L);
    // Retired only after lua_close, because closing still frees memory through kx_lua_alloc, which
    // updates this record.
    retire(L);
}

int kx_lua_pcall(lua_State* L, int nargs, int nresults, int errfunc) {
    LuaStateStats* stats = find_or_track(tracked_state(L));
    if (!stats)
        return lua_pcall(L, nargs, nresults, errfunc);
    // fetch_add returns the previous nesting, so only the outermost call is timed and nested calls
    // just pass through.
    if (stats->call_nesting.fetch_add(1) != 0) {
        int status = lua_pcall(L, nargs, nresults, errfunc);
        stats->call_nesting.fetch_sub(1);
        return status;
    }
    std::int64_t t0 = kx_clock_ticks();
    int status = lua_pcall(L, nargs, nresults, errfunc);
    std::int64_t t1 = kx_clock_ticks();
    double now = kx_clock_seconds();
    double dt = now - stats->last_sample_time;
    if (dt > 0) {
        // Busy share is the time inside the call divided by the time since the last sample; e.g. a
        // 0.1 s call 0.5 s after the last sample gives 0.2.
        double busy = (static_cast<double>(t1 - t0) / static_cast<double>(kx_clock_frequency())) / dt;
        // Decays toward the newest share: with averaging_rate 1, dt 0.5 and an old average of 0,
        // e^-0.5·(0 − 0.2) + 0.2 ≈ 0.079.
        stats->busy_average = std::exp(-dt * stats->averaging_rate) * (stats->busy_average - busy) + busy;
        stats->last_sample_time = now;
    }
    stats->call_nesting.fetch_sub(1);
    return status;
}

int kx_lua_sandbox_level(lua_State* L) {
    lua_pushstring(L, kx_lua_sandbox_level_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    // lua_tointeger gives 0 for nil, so a state whose level was never set reads as level 0.
    auto level = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return level;
}

int kx_lua_sandbox_violation(lua_State* L, const char* function, const char* argument) {
    lua_getfield(L, LUA_REGISTRYINDEX, "KX.id");
    const char* label = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pushnil(L);
    const char* message = argument ? lua_pushfstring(L, "%s(%s): sandbox violation", function, argument)
                                   : lua_pushfstring(L, "%s(): sandbox violation", function);
    kx_log_printf("LUA", KX_LOG_ERROR, "%s -> %s", label, message);
    // Removes the KX.id value only after logging, since label points into it; nil and the message
    // remain as the two results, e.g. "debug.getlocal(): sandbox violation".
    lua_remove(L, -3);
    return 2;
}

bool kx_lua_state_stats(lua_State* L, LuaStateStats& out) {
    LuaStateRegistry& r = registry();
    std::lock_guard guard(r.lock);
    auto found = r.states.find(L);
    if (found == r.states.end())
        return false;
    const LuaStateStats& s = *found->second;
    out.current_bytes = s.current_bytes;
    out.peak_bytes = s.peak_bytes;
    out.allocation_time = s.allocation_time;
    // call_nesting is atomic and cannot be copied with the other fields, so it is loaded and
    // stored instead.
    out.call_nesting.store(s.call_nesting.load());
    out.last_sample_time = s.last_sample_time;
    out.busy_average = s.busy_average;
    out.averaging_rate = s.averaging_rate;
    out.name_length = s.name_length;
    std::memcpy(out.name, s.name, sizeof(out.name));
    out.small_allocator = s.small_allocator;
    return true;
}

kx::LuaClosedTotals kx_lua_closed_totals() {
    LuaStateRegistry& r = registry();
    std::lock_guard guard(r.lock);
    return r.totals;
}
