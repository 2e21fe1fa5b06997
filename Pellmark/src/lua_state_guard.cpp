/*
 * Reads configuration values out of Lua states while tracking, for the whole process, which thread
 * uses each state. A global registry behind a critical section maps each state to the number of
 * live guards and the thread holding them; the constructor and destructor update it and log
 * clashes, and findUse reads it. Between the two, the readers work from the value the constructor
 * pushed: navigation pushes one value, each reader pops one, and the destructor cuts the stack
 * back to the height taken before that first push.
 */
#include "lua_state_guard.h"

#include <boost/container/flat_map.hpp>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <utility>

#include "kx/critical_section.h"
#include "kx/memory.h"
#include "kx_log/log.h"
#include "win32/threads.h"

namespace {

constexpr const char* kLogModule = "Lua::Config";

struct Record {
    std::uint64_t count;
    DWORD thread;
};

// mainThread is taken when the global is constructed, and isMainThread compares against it.
struct GuardRegistry {
    kx::CriticalSection lock{0};
    boost::container::flat_map<lua_State*, Record, std::less<lua_State*>,
                               kx::allocator<std::pair<lua_State*, Record>>>
        records;
    DWORD mainThread = GetCurrentThreadId();
};

// Made when the library is loaded, on the thread that loads it.
GuardRegistry registry;

std::string stateName(lua_State* L) {
    // The push and the pop leave the stack as it was found.
    lua_getfield(L, LUA_REGISTRYINDEX, "KX.id");
    std::string name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "!!!unknown Lua state!!!";
    lua_pop(L, 1);
    return name;
}

bool mainThreadOnly(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, "KX.MainThreadOnly");
    // Only a real boolean true counts; a missing key or any other value reads as false.
    bool only = lua_isboolean(L, -1) && lua_toboolean(L, -1);
    lua_pop(L, 1);
    return only;
}

}  // namespace

bool isMainThread() { return GetCurrentThreadId() == registry.mainThread; }

// height_ is read before the push at the end, so the destructor's settop also removes the pushed
// start value.
LuaStateGuard::LuaStateGuard(lua_State* L, int index)
    : L_(L), height_(lua_gettop(L)), exceptions_(std::uncaught_exceptions()) {
    {
        std::lock_guard hold(registry.lock);
        const DWORD thread = GetCurrentThreadId();
        const std::string name = stateName(L);
        if (mainThreadOnly(L) && !isMainThread())
            kx_log_printf(kLogModule, KX_LOG_WARNING, "Thread %d uses state '%s' which is MainThreadOnly", int(thread),
                          name.c_str());
        // The first guard on a state creates its record with a count of 1, and further guards on
        // the same thread raise the count. A guard on another thread is only logged and leaves the
        // record untouched.
        auto found = registry.records.find(L);
        if (found == registry.records.end())
            registry.records.emplace(L, Record{1, thread});
        else if (found->second.thread == thread)
            ++found->second.count;
        else
            kx_log_printf(kLogModule, KX_LOG_WARNING, "Thread %d uses state '%s' at the same time as thread %d",
                          int(thread), name.c_str(), int(found->second.thread));
    }
    lua_pushvalue(L, index);
}

LuaStateGuard::~LuaStateGuard() {
    {
        std::lock_guard hold(registry.lock);
        const DWORD thread = GetCurrentThreadId();
        // A guard built on a thread that did not own the record was never counted, so here it is
        // reported rather than decremented. The record is erased when the owner's last guard ends.
        auto found = registry.records.find(L_);
        if (found != registry.records.end()) {
            if (found->second.thread != thread)
                kx_log_printf(kLogModule, KX_LOG_ERROR, "Thread %d uses the same state as thread %d", int(thread),
                              int(found->second.thread));
            else if (--found->second.count == 0)
                registry.records.erase(found);
        }
    }
    // A Lua error unwinding through the guard is caught by its protected call, which restores the stack itself
    // and needs the error message left on top.
    if (std::uncaught_exceptions() == exceptions_)
        lua_settop(L_, height_);
}

std::optional<LuaStateGuard::Use> LuaStateGuard::findUse(lua_State* L) {
    std::lock_guard hold(registry.lock);
    auto found = registry.records.find(L);
    if (found == registry.records.end())
        return std::nullopt;
    // The copy is a snapshot that can be stale as soon as the lock is released.
    return Use{found->second.count, found->second.thread};
}

// Leaves exactly one value pushed. Every step, the last one included, reads only from a table, so a value of the
// wrong kind (a string has a metatable of its own) gives nil.
void LuaStateGuard::lookup(std::string_view path, bool split) {
    // Working on a copy keeps the start table in place, and lua_replace puts each result where its
    // container was. For "a.b" the stack holds a copy of T, then T.a in that slot, then T.a.b.
    // When T.a is nil, the next pass swaps it for nil and returns.
    lua_pushvalue(L_, -1);
    for (;;) {
        if (!lua_istable(L_, -1)) {
            lua_pop(L_, 1);
            lua_pushnil(L_);
            return;
        }
        // Without split the whole text is one key, so "a.b" is looked up as a single key.
        const std::size_t dot = split ? path.find('.') : std::string_view::npos;
        const std::string_view segment = path.substr(0, dot);
        lua_pushlstring(L_, segment.data(), segment.size());
        // lua_gettable honours __index metamethods, which is where script code can run.
        lua_gettable(L_, -2);
        lua_replace(L_, -2);
        if (dot == std::string_view::npos)
            return;
        path.remove_prefix(dot + 1);
    }
}

void LuaStateGuard::getField(std::string_view path) { lookup(path, true); }

void LuaStateGuard::getKey(std::string_view key) { lookup(key, false); }

void LuaStateGuard::getIndex(int i) {
    if (!lua_istable(L_, -1)) {
        lua_pushnil(L_);
        return;
    }
    lua_pushnumber(L_, i);
    lua_gettable(L_, -2);
}

bool LuaStateGuard::keepTable() {
    if (lua_istable(L_, -1))
        return true;
    // The pop leaves the stack as it was before the value was pushed.
    lua_pop(L_, 1);
    return false;
}

bool LuaStateGuard::pushTable(std::string_view path) {
    getField(path);
    return keepTable();
}

bool LuaStateGuard::pushTableAtKey(std::string_view key) {
    getKey(key);
    return keepTable();
}

std::vector<std::string> LuaStateGuard::stringKeys() {
    std::vector<std::string> keys;
    if (!lua_istable(L_, -1))
        return keys;
    // A nil key starts the traversal. Each pass pops only the value, keeping the key for the next
    // lua_next, and the loop ends when lua_next pushes nothing.
    lua_pushnil(L_);
    while (lua_next(L_, -2)) {
        // Only string keys are taken, so no key is converted in place under lua_next.
        if (lua_type(L_, -2) == LUA_TSTRING) {
            std::size_t size = 0;
            const char* text = lua_tolstring(L_, -2, &size);
            keys.emplace_back(text, size);
        }
        lua_pop(L_, 1);
    }
    return keys;
}

bool LuaStateGuard::readString(std::string& out) {
    // lua_isstring is also true for numbers; lua_tolstring then converts the number in its stack
    // slot, which the pop removes straight after.
    const bool ok = lua_isstring(L_, -1);
    if (ok) {
        std::size_t size = 0;
        const char* text = lua_tolstring(L_, -1, &size);
        out.assign(text, size);
    }
    lua_pop(L_, 1);
    return ok;
}

bool LuaStateGuard::readStringOnly(std::string& out) {
    if (lua_type(L_, -1) == LUA_TSTRING)
        return readString(out);
    lua_pop(L_, 1);
    return false;
}

bool LuaStateGuard::readBool(std::uint8_t& out) {
    bool ok = true;
    if (lua_isboolean(L_, -1))
        out = lua_toboolean(L_, -1) ? 1 : 0;
    else if (lua_isnumber(L_, -1))
        out = lua_tonumber(L_, -1) != 0.0 ? 1 : 0;
    else
        ok = false;
    lua_pop(L_, 1);
    return ok;
}

bool LuaStateGuard::readUInt(std::uint32_t& out) {
    const bool ok = lua_isnumber(L_, -1);
    if (ok) {
        const double number = lua_tonumber(L_, -1);
        // 2^63 is exact as a double; the range check comes before the conversion, which would be undefined.
        constexpr double limit = 9223372036854775808.0;
        std::int64_t whole = 0;
        if (std::isnan(number))
            whole = 0;
        else if (number >= limit)
            whole = std::numeric_limits<std::int64_t>::max();
        else if (number < -limit)
            whole = std::numeric_limits<std::int64_t>::min();
        else
            whole = static_cast<std::int64_t>(number);
        // For example, 3.9 gives 3; -1.0 gives -1 and then 4294967295; 4294967301.0 (2^32 + 5)
        // gives 5; 1e30 clamps to the int64 maximum, whose low 32 bits are 4294967295; -1e30
        // clamps to the minimum, whose low bits are 0.
        out = static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole));
    }
    lua_pop(L_, 1);
    return ok;
}

void LuaStateGuard::pop(int n) { lua_pop(L_, n); }
