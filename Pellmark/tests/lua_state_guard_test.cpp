/*
 * Tests LuaStateGuard against a fresh Lua state in each test. The tests check that nested guards
 * count their uses and restore the stack, and that use from a second thread or off the main thread
 * is logged without changing the recorded user. They also check how dotted paths, whole keys and
 * indexes are read, and how values are converted and popped. LogCapture supplies console(), the
 * captured log text that is compared against line(). The fixture names the state "guard test",
 * which appears in the warnings.
 */
#include "lua_state_guard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

#include "kxvfs/lua/libs.h"
#include "kxvfs/lua/state.h"
#include "log_capture.h"
#include "win32/threads.h"

namespace {

class GuardTest : public LogCapture {
protected:
    void SetUp() override {
        LogCapture::SetUp();
        L = kx_lua_newstate("guard test");
        kx_lua_openlibs(L);
        // t gives a path something to meet at each step: nested tables, the number n, the string
        // s, the array list, and m, whose __index function answers any key k with 'meta_' .. k.
        run("t = { a = { b = { c = 7 }, n = 5 }, s = 'text', list = { 10, 20 },"
            "      m = setmetatable({}, { __index = function(_, k) return 'meta_' .. k end }) }");
    }
    void TearDown() override {
        kx_lua_close(L);
        LogCapture::TearDown();
    }

    void run(const char* script) {
        // An ASSERT failure ends only this helper, and the test goes on after it; both the load
        // and the call must report 0.
        ASSERT_EQ(luaL_loadstring(L, script), 0);
        ASSERT_EQ(kx_lua_pcall(L, 0, 0, 0), 0);
    }
    // Pushes the value of a Lua expression.
    void push(const char* expression) {
        // Prefixing "return " and asking pcall for one result leaves exactly one new value on top.
        ASSERT_EQ(luaL_loadstring(L, (std::string("return ") + expression).c_str()), 0);
        ASSERT_EQ(kx_lua_pcall(L, 0, 1, 0), 0);
    }
    // Names nil, tables and functions. For numbers and strings lua_tostring gives the text, so 7
    // reads as "7".
    std::string describeTop() {
        switch (lua_type(L, -1)) {
        case LUA_TNIL:
            return "nil";
        case LUA_TTABLE:
            return "table";
        case LUA_TFUNCTION:
            return "function";
        default:
            return lua_tostring(L, -1);
        }
    }

    // The expected form of one captured log line: a fixed timestamp, the level text as passed, the
    // thread's description, then the message. "ERROR  " carries two trailing spaces so that both
    // levels are seven characters wide.
    static std::string line(const char* level, const std::string& thread, const std::string& text) {
        return "1970-01-01 00:00:00.000 " + std::string(level) + " Lua::Config (" + thread + "): " + text + "\n";
    }

    lua_State* L = nullptr;
};

TEST_F(GuardTest, NestedGuardsCountUsesAndRestoreTheStack) {
    lua_pushinteger(L, 1);
    // base includes the extra integer, so the checks below measure only what the guards push.
    const int base = lua_gettop(L);
    {
        // A new guard pushes its root, here the globals table, and records one use of L.
        LuaStateGuard outer(L, LUA_GLOBALSINDEX);
        EXPECT_EQ(lua_gettop(L), base + 1);
        EXPECT_EQ(LuaStateGuard::findUse(L)->count, 1u);
        // pushTable leaves t.a on top at base + 2, and the inner guard's root goes above it.
        ASSERT_TRUE(outer.pushTable("t.a"));
        {
            // A second guard on the same thread raises the count to 2 and logs nothing.
            LuaStateGuard inner(L, LUA_GLOBALSINDEX);
            const auto use = LuaStateGuard::findUse(L);
            ASSERT_TRUE(use);
            EXPECT_EQ(use->count, 2u);
            EXPECT_EQ(use->thread, GetCurrentThreadId());
            inner.getField("t.s");
            inner.getField("t.list");
        }
        EXPECT_EQ(lua_gettop(L), base + 2);  // the inner guard dropped what its readers left
        EXPECT_EQ(LuaStateGuard::findUse(L)->count, 1u);
        // The outer guard's reads start at t.a on top: n gives 5, and index 1 of the number 5
        // gives nil.
        outer.getField("n");
        outer.getIndex(1);
    }
    // Leaving the outer scope drops the root, t.a and both reads, back to base, and removes the
    // use record.
    EXPECT_EQ(lua_gettop(L), base);
    EXPECT_FALSE(LuaStateGuard::findUse(L));
    EXPECT_EQ(console(), "");
}

// Thread B uses the state while the test thread holds a guard on it; the accesses themselves never overlap.
TEST_F(GuardTest, ASecondThreadIsReportedWithoutTakingTheState) {
    struct Case {
        bool named;
        const char* name;
    };
    // The second case clears the registry's KX.id entry, which holds the state's name, so the
    // messages fall back to the fixed unknown-state text.
    for (const Case& c : {Case{true, "guard test"}, Case{false, "!!!unknown Lua state!!!"}}) {
        SCOPED_TRACE(c.name);
        if (!c.named) {
            lua_pushnil(L);
            lua_setfield(L, LUA_REGISTRYINDEX, "KX.id");
        }
        const int main = int(GetCurrentThreadId());
        LuaStateGuard held(L, LUA_GLOBALSINDEX);
        int other = 0;
        // Thread B names itself so that the log lines carry "B". The test thread blocks in join,
        // so the two threads never touch L at the same time.
        std::thread([&] {
            SetThreadDescription(GetCurrentThread(), u"B");
            other = int(GetCurrentThreadId());
            // B's guard logs a WARNING and an ERROR but leaves the main thread recorded as the
            // user.
            LuaStateGuard second(L, LUA_GLOBALSINDEX);
            EXPECT_EQ(LuaStateGuard::findUse(L)->thread, DWORD(main));
        }).join();
        EXPECT_EQ(console(),
                  line("WARNING", "B",
                       "Thread " + std::to_string(other) + " uses state '" + c.name + "' at the same time as thread " +
                           std::to_string(main)) +
                      line("ERROR  ", "B",
                           "Thread " + std::to_string(other) + " uses the same state as thread " +
                               std::to_string(main)));
        // After B's guard ends, the main thread's single use stands unchanged.
        const auto use = LuaStateGuard::findUse(L);
        ASSERT_TRUE(use);
        EXPECT_EQ(use->count, 1u);
        EXPECT_EQ(use->thread, DWORD(main));
    }
}

TEST_F(GuardTest, AMainThreadOnlyStateIsReportedOffTheMainThread) {
    // A true KX.MainThreadOnly registry entry makes a guard warn when it is built off the main
    // thread.
    lua_pushboolean(L, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, "KX.MainThreadOnly");
    { LuaStateGuard onMain(L, LUA_GLOBALSINDEX); }
    EXPECT_EQ(console(), "");

    int other = 0;
    std::thread([&] {
        SetThreadDescription(GetCurrentThread(), u"B");
        other = int(GetCurrentThreadId());
        LuaStateGuard offMain(L, LUA_GLOBALSINDEX);
        EXPECT_FALSE(isMainThread());
    }).join();
    // Off the main thread only the WARNING appears. No other guard is held, so there is no ERROR,
    // and B's use record goes away with its guard.
    EXPECT_EQ(console(), line("WARNING", "B",
                              "Thread " + std::to_string(other) + " uses state 'guard test' which is MainThreadOnly"));
    EXPECT_FALSE(LuaStateGuard::findUse(L));
}

TEST_F(GuardTest, PathsReadOnlyFromTablesAndPushOneValue) {
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"t.a.b.c", "7"},
        {"t.a.b", "table"},
        {"t.a.x.c", "nil"},
        {"t.a.n.c", "nil"},    // a number on the way
        {"t.s.len", "nil"},    // a string's own metatable is not followed
        {"t.s", "text"},
        {"t.m.gloss", "meta_gloss"},  // a table's __index is
        {"t.", "nil"},
        {"missing", "nil"},
    };
    // Each path in the table above starts at the value on top, here the globals root.
    LuaStateGuard guard(L, LUA_GLOBALSINDEX);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const int height = lua_gettop(L);
        guard.getField(c.path);
        // getField pushes exactly one value, whether or not the path resolves.
        EXPECT_EQ(lua_gettop(L), height + 1);
        EXPECT_EQ(describeTop(), c.expected);
        guard.pop();
    }

    // From here, paths start at t, the new top, not at the root.
    ASSERT_TRUE(guard.pushTable("t"));
    const int height = lua_gettop(L);
    // pushTable returns false and pushes nothing when the target is a string or a number.
    EXPECT_FALSE(guard.pushTable("s"));
    EXPECT_FALSE(guard.pushTable("a.n"));
    EXPECT_EQ(lua_gettop(L), height);
    guard.getIndex(2);
    EXPECT_EQ(describeTop(), "nil");  // t has no [2]
    guard.pop();
    ASSERT_TRUE(guard.pushTable("list"));
    guard.getIndex(2);
    EXPECT_EQ(describeTop(), "20");
    guard.getIndex(1);  // the top is now a number
    EXPECT_EQ(describeTop(), "nil");
    guard.getField("x");
    EXPECT_EQ(describeTop(), "nil");
    // height already includes t; list, 20 and the two nils add four.
    EXPECT_EQ(lua_gettop(L), height + 4);
}

TEST_F(GuardTest, AKeyIsTakenWholeWhenAsked) {
    run("d = { ['a.b'] = 'whole', a = { b = 'split' } }");
    LuaStateGuard guard(L, LUA_GLOBALSINDEX);
    ASSERT_TRUE(guard.pushTable("d"));
    // getKey looks up "a.b" as one key, while getField splits it at the dot.
    guard.getKey("a.b");
    EXPECT_EQ(describeTop(), "whole");
    guard.getField("a.b");  // the top is a string now
    EXPECT_EQ(describeTop(), "nil");
    // Popping "whole" and nil leaves d on top again.
    guard.pop(2);
    guard.getField("a.b");
    EXPECT_EQ(describeTop(), "split");
    guard.pop();
    // pushTableAtKey also takes the key whole: d["a.b"] is a string, so only d.a gives a table.
    EXPECT_FALSE(guard.pushTableAtKey("a.b"));
    EXPECT_TRUE(guard.pushTableAtKey("a"));
}

TEST_F(GuardTest, StringKeysAreCopiedInTraversalOrder) {
    run("k = { x = 1, [1] = 'one', [2.5] = 'half', [true] = 'yes', y = 2 }");
    LuaStateGuard guard(L, LUA_GLOBALSINDEX);
    ASSERT_TRUE(guard.pushTable("k"));
    std::vector<std::string> traversal;
    lua_pushnil(L);
    // Hash order is not fixed, so the expected keys come from a traversal of the same table with
    // lua_next.
    while (lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING)
            traversal.emplace_back(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    EXPECT_EQ(guard.stringKeys(), traversal);
    // Only x and y are strings; the keys 1, 2.5 and true are skipped.
    EXPECT_EQ(traversal.size(), 2u);
    guard.getField("x");
    EXPECT_TRUE(guard.stringKeys().empty());  // not a table
}

TEST_F(GuardTest, ReadUIntTruncatesAndCutsToThirtyTwoBits) {
    struct Case {
        const char* value;
        bool ok;
        std::uint32_t expected;
    };
    // A number is truncated toward zero into 64 bits, clamped at both ends, and its low 32 bits
    // are kept: -3.9 becomes -3, that is 0xFFFFFFFD, and 2^40 + 5 keeps 5. Strings that Lua reads
    // as numbers are accepted, spaces and hex included. Anything else returns false and leaves out
    // at 77.
    const Case cases[] = {
        {"-1", true, 0xFFFFFFFFu},
        {"3.9", true, 3},
        {"-3.9", true, 0xFFFFFFFDu},
        {"'12'", true, 12},
        {"' 0x10 '", true, 16},
        {"2^40 + 5", true, 5},
        {"0/0", true, 0},
        {"math.huge", true, 0xFFFFFFFFu},  // clamps to the largest 64-bit value
        {"2^63", true, 0xFFFFFFFFu},
        {"-math.huge", true, 0},  // the smallest 64-bit value has zero low bits
        {"-2^63 - 2^20", true, 0},
        {"true", false, 77},
        {"'12a'", false, 77},
        {"nil", false, 77},
        {"{}", false, 77},
    };
    LuaStateGuard guard(L, LUA_GLOBALSINDEX);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const int height = lua_gettop(L);
        push(c.value);
        std::uint32_t out = 77;
        EXPECT_EQ(guard.readUInt(out), c.ok);
        EXPECT_EQ(out, c.expected);
        // The value is popped whether or not it converted.
        EXPECT_EQ(lua_gettop(L), height);
    }
}

TEST_F(GuardTest, ReadBoolAndReadStringTakeTheirKindsAndAlwaysPop) {
    struct Case {
        const char* value;
        bool boolOk;
        std::uint8_t boolOut;
        bool stringOk;
        const char* stringOut;
        bool stringOnlyOk;
    };
    // readBool takes booleans and anything that reads as a number, where nonzero gives 1 and '0.0'
    // gives 0. readString takes strings and numbers, a number as its text, and readStringOnly
    // takes only real strings. Each failure leaves its output unchanged.
    const Case cases[] = {
        {"true", true, 1, false, "unchanged", false},
        {"false", true, 0, false, "unchanged", false},
        {"5", true, 1, true, "5", false},
        {"0", true, 0, true, "0", false},
        {"'1'", true, 1, true, "1", true},
        {"'0.0'", true, 0, true, "0.0", true},
        {"'true'", false, 9, true, "true", true},
        {"nil", false, 9, false, "unchanged", false},
        {"{}", false, 9, false, "unchanged", false},
    };
    LuaStateGuard guard(L, LUA_GLOBALSINDEX);
    const int height = lua_gettop(L);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::uint8_t flag = 9;
        push(c.value);
        EXPECT_EQ(guard.readBool(flag), c.boolOk);
        EXPECT_EQ(flag, c.boolOut);
        std::string text = "unchanged";
        push(c.value);
        EXPECT_EQ(guard.readString(text), c.stringOk);
        EXPECT_EQ(text, c.stringOut);
        std::string only = "unchanged";
        push(c.value);
        EXPECT_EQ(guard.readStringOnly(only), c.stringOnlyOk);
        EXPECT_EQ(only, c.stringOnlyOk ? c.stringOut : "unchanged");
        EXPECT_EQ(lua_gettop(L), height);
    }
}

}  // namespace
