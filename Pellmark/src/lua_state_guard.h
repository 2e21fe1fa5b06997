// LuaStateGuard: a scoped reader of one Lua state. It pushes a starting value (the loader uses the globals table),
// reads values out of nested tables on top of the stack, and at its end sets the stack back to the height it found.
// Readers never raise Lua errors of their own: a missing key or a value of the wrong kind gives nil or false. They
// may still run script code (__index metamethods) and allocate, so call them inside a protected call.
// Every guard is counted in a process-wide registry per state and thread; a state used by two threads at once is
// reported in the log under "Lua::Config" ("KX.MainThreadOnly" states used off the main thread too). The guard
// only reports: it never blocks and never refuses a use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kxvfs/lua/kx_lua.h"
#include "win32/types.h"

class LuaStateGuard {
public:
    // Registers the use and pushes a copy of the value at `index` as the table the readers start from.
    LuaStateGuard(lua_State* L, int index);
    ~LuaStateGuard();
    LuaStateGuard(const LuaStateGuard&) = delete;
    LuaStateGuard& operator=(const LuaStateGuard&) = delete;

    // Pushes the value at `path` ("key" or "key.key...") in the table on top; nil when a step is missing or is not
    // a table. Exactly one value is pushed.
    void getField(std::string_view path);
    // The same for one key taken whole, dots included.
    void getKey(std::string_view key);
    // Pushes the value at integer key i of the table on top; nil when the top is not a table.
    void getIndex(int i);
    // Pushes the value at `path` / `key` when it is a table and answers true; otherwise pushes nothing.
    bool pushTable(std::string_view path);
    bool pushTableAtKey(std::string_view key);
    // The string keys of the table on top, in traversal order (other keys are skipped); empty for a non-table.
    std::vector<std::string> stringKeys();

    // Each reader pops the top value in every case; on false `out` is unchanged.
    // A string or a number (converted by Lua).
    bool readString(std::string& out);
    // A string value only.
    bool readStringOnly(std::string& out);
    // A boolean, or a number (or numeric text): 1 when it is not 0.
    bool readBool(std::uint8_t& out);
    // A number or numeric text, truncated towards zero to a signed 64-bit integer (NaN is 0, out-of-range values
    // clamp) and cut to its low 32 bits.
    bool readUInt(std::uint32_t& out);
    void pop(int n = 1);

    lua_State* state() const { return L_; }

    // Diagnostics: the registry's record of a state (live guards and the owning thread), if any.
    struct Use {
        std::uint64_t count;
        DWORD thread;
    };
    static std::optional<Use> findUse(lua_State* L);

private:
    void lookup(std::string_view path, bool split);
    // Keeps the pushed value when it is a table, else pops it.
    bool keepTable();

    lua_State* L_;
    int height_;
    int exceptions_;
};

// Whether the calling thread is the one that loaded the library.
bool isMainThread();
