/*
 * Tests the Lua state wrapper. kx_lua_newstate names a state in the registry under "KX.id" and in
 * a stats record. kx_lua_pcall tracks call nesting and a decaying busy average, and also starts
 * tracking states created elsewhere. Closing a state drops its record and raises the closed-state
 * total. The fixture captures log lines through LuaLogCapture, and time comes from the fake clock
 * that the stubs advance. The API used is Lua 5.1's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "kxvfs/lua/state.h"
#include "log_capture.h"
#include "win32/testing/time.h"

namespace {

class LuaStateTest : public LuaLogCapture {
protected:
    // lua_isstring is also true for numbers, which come back converted. Any other value gives
    // "(none)".
    static std::string registry_string(lua_State* L, const char* field) {
        lua_getfield(L, LUA_REGISTRYINDEX, field);
        std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(none)";
        lua_pop(L, 1);
        return value;
    }
    // Returns "(untracked)" when no stats record exists for the state, and also checks that the
    // stored length matches the name.
    static std::string record_name(lua_State* L) {
        LuaStateStats s;
        if (!kx_lua_state_stats(L, s))
            return "(untracked)";
        EXPECT_EQ(s.name_length, std::strlen(s.name));
        return s.name;
    }
    // Ignores whether a record was found.
    static std::int64_t nesting(lua_State* L) {
        LuaStateStats s;
        kx_lua_state_stats(L, s);
        return s.call_nesting.load();
    }
    // Zero-size full userdata in the registry: the tracking sentinels.
    static int sentinels(lua_State* L) {
        int n = 0;
        lua_pushnil(L);
        while (lua_next(L, LUA_REGISTRYINDEX)) {
            if (lua_type(L, -1) == LUA_TUSERDATA && lua_objlen(L, -1) == 0)
                ++n;
            lua_pop(L, 1);
        }
        return n;
    }
};

TEST_F(LuaStateTest, StateIsNamedTrackedAndLoggedFromCreationToClose) {
    // The registry keeps all 200 characters of the name, but the record keeps only the first 127.
    const std::string name(200, 'n');
    kx::LuaClosedTotals before = kx_lua_closed_totals();
    lua_State* L = kx_lua_newstate(name.c_str());
    EXPECT_EQ(registry_string(L, "KX.id"), name);
    EXPECT_EQ(record_name(L), name.substr(0, 127));
    EXPECT_EQ(kx_lua_sandbox_level(L), 0);
    EXPECT_EQ(log(), "");  // the TRACE line about it is not shown in this build
    // Libraries are not opened.
    lua_getglobal(L, "print");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);

    // Closing logs nothing, raises the closed-state total by one, and after it a lookup with the
    // old pointer finds no record.
    kx_lua_close(L);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(kx_lua_closed_totals().closed_states, before.closed_states + 1);
    EXPECT_EQ(record_name(L), "(untracked)");
}

TEST_F(LuaStateTest, CloseWorksWhateverTheRegistryHoldsAsName) {
    // The scripts leave "KX.id" alone or replace it with a number or a table; closing must still
    // be counted each time.
    for (const char* script : {"", "debug.getregistry()['KX.id'] = 42", "debug.getregistry()['KX.id'] = {}"}) {
        lua_State* L = kx_lua_newstate("tagged");
        luaopen_debug(L);
        ASSERT_EQ(luaL_dostring(L, script), 0);
        kx::LuaClosedTotals before = kx_lua_closed_totals();
        kx_lua_close(L);
        EXPECT_EQ(kx_lua_closed_totals().closed_states, before.closed_states + 1);
        EXPECT_EQ(record_name(L), "(untracked)");
    }
}

// A state from luaL_newstate is untracked until its first kx_lua_pcall. Three calls still give one
// record and one sentinel, named "0x" followed by the pointer.
TEST_F(LuaStateTest, ProtectedCallTracksAStateMadeElsewhereUntilItIsClosed) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    EXPECT_EQ(record_name(L), "(untracked)");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(luaL_loadstring(L, "return 1"), 0);
        EXPECT_EQ(kx_lua_pcall(L, 0, 1, 0), 0);
        lua_pop(L, 1);
    }
    EXPECT_EQ(record_name(L), "0x" + pointer(L));
    EXPECT_EQ(sentinels(L), 1);
    kx::LuaClosedTotals before = kx_lua_closed_totals();
    // Even a plain lua_close, rather than kx_lua_close, removes the record and counts the close.
    lua_close(L);
    EXPECT_EQ(record_name(L), "(untracked)");
    EXPECT_EQ(kx_lua_closed_totals().closed_states, before.closed_states + 1);
}

// A library function that runs a nested protected call and reports the nesting it saw.
int nested(lua_State* L) {
    lua_pushvalue(L, 1);
    int status = kx_lua_pcall(L, 0, 0, 0);
    LuaStateStats s;
    kx_lua_state_stats(L, s);
    lua_pushinteger(L, status);
    lua_pushinteger(L, static_cast<lua_Integer>(s.call_nesting.load()));
    return 2;
}

// Global so that inner_nesting can read the main state's record even when it runs on a coroutine.
lua_State* main_state = nullptr;

int inner_nesting(lua_State* L) {
    LuaStateStats s;
    kx_lua_state_stats(main_state, s);
    lua_pushinteger(L, static_cast<lua_Integer>(s.call_nesting.load()));
    lua_setglobal(L, "seen");
    return 0;
}

TEST_F(LuaStateTest, NestedProtectedCallsUnwindTheirCountAlsoAfterErrors) {
    lua_State* L = kx_lua_newstate("nesting");
    main_state = L;
    luaL_openlibs(L);
    lua_register(L, "nested", nested);
    lua_register(L, "inner_nesting", inner_nesting);
    ASSERT_EQ(luaL_loadstring(L, "local status, outer = nested(inner_nesting); return seen, status, outer"), 0);
    // The outer kx_lua_pcall counts 1 and the pcall inside nested counts 2.
    ASSERT_EQ(kx_lua_pcall(L, 0, 3, 0), 0);
    EXPECT_EQ(lua_tointeger(L, -3), 2);  // inside the inner call
    EXPECT_EQ(lua_tointeger(L, -2), 0);
    EXPECT_EQ(lua_tointeger(L, -1), 1);  // back in the outer call
    lua_pop(L, 3);
    EXPECT_EQ(nesting(L), 0);

    // The inner error gives status 2, which is LUA_ERRRUN, so the outer message reads "outer 2".
    // The count must still drop back to 0 after both errors.
    ASSERT_EQ(luaL_loadstring(L, "local status = nested(function() error('inner') end); error('outer ' .. status, 0)"), 0);
    EXPECT_EQ(kx_lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(L, -1), "outer 2");
    lua_pop(L, 1);
    EXPECT_EQ(nesting(L), 0);
    // Calls on a coroutine count for the state that owns it.
    ASSERT_EQ(luaL_dostring(L, "co = coroutine.create(function() nested(inner_nesting) end); assert(coroutine.resume(co))"), 0);
    lua_getglobal(L, "seen");
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    lua_pop(L, 1);
    kx_lua_close(L);
}

// Lets half a second pass on the fake clock, then runs its argument (if any) through a nested protected call.
int busy_half_second(lua_State* L) {
    // 5,000,000 clock units are half a second, as the checks on last_sample_time show.
    win32stub::testing::advance_fake_clock(5'000'000);
    if (lua_isfunction(L, 1)) {
        lua_pushvalue(L, 1);
        kx_lua_pcall(L, 0, 0, 0);
    }
    return 0;
}

TEST_F(LuaStateTest, BusyAverageFollowsOutermostCallsOnly) {
    lua_State* L = kx_lua_newstate("busy");
    luaL_openlibs(L);
    lua_register(L, "busy", busy_half_second);
    LuaStateStats s;
    kx_lua_state_stats(L, s);
    const double created = s.last_sample_time;
    EXPECT_EQ(s.averaging_rate, 0.5);

    // Busy the whole half second since creation: busy = 1.
    ASSERT_EQ(luaL_loadstring(L, "busy()"), 0);
    ASSERT_EQ(kx_lua_pcall(L, 0, 0, 0), 0);
    kx_lua_state_stats(L, s);
    // A call that was busy for all of the 0.5 s since creation, at rate 0.5, gives 1 - exp(-0.5 *
    // 0.5).
    double expected = 1.0 - std::exp(-0.25);
    EXPECT_NEAR(s.busy_average, expected, 1e-9);
    EXPECT_NEAR(s.last_sample_time, created + 0.5, 1e-9);

    // Idle 1.5 s, then busy for one second, half of it inside a nested call: busy = 1 / 2.5.
    win32stub::testing::advance_fake_clock(15'000'000);
    ASSERT_EQ(luaL_loadstring(L, "busy(busy)"), 0);
    ASSERT_EQ(kx_lua_pcall(L, 0, 0, 0), 0);
    kx_lua_state_stats(L, s);
    expected = std::exp(-2.5 * 0.5) * (expected - 0.4) + 0.4;
    EXPECT_NEAR(s.busy_average, expected, 1e-9);
    EXPECT_NEAR(s.last_sample_time, created + 3.0, 1e-9);
    kx_lua_close(L);
}

TEST_F(LuaStateTest, UnprotectedErrorAlertsAndUnwindsToTheCaller) {
    lua_State* L = kx_lua_newstate("panicky");
    // Discards what was logged so far, so that the check below sees only the panic line.
    log();
    lua_pushstring(L, "nobody catches this");
    try {
        // An error outside any protected call reaches the panic handler, which logs an ALERT and
        // throws kx::LuaPanic instead of returning.
        lua_error(L);
        ADD_FAILURE() << "lua_error returned";
    } catch (const kx::LuaPanic& e) {
        EXPECT_STREQ(e.what(), "Lua panic: nobody catches this");
    }
    EXPECT_EQ(log(), line("ALERT  ", "LUA", "Lua panic: nobody catches this"));
    kx_lua_close(L);
}

TEST_F(LuaStateTest, SandboxLevelAndViolations) {
    lua_State* L = kx_lua_newstate("sandboxed");
    log();
    // The sandbox level is read from the registry under kx_lua_sandbox_level_key.
    lua_pushstring(L, kx_lua_sandbox_level_key);
    lua_pushinteger(L, 3);
    lua_rawset(L, LUA_REGISTRYINDEX);
    EXPECT_EQ(kx_lua_sandbox_level(L), 3);
    int top = lua_gettop(L);
    // A violation pushes nil and a message and returns 2, so a C function can return its result
    // directly. It also logs an ERROR under the state's name. A null detail gives empty
    // parentheses.
    EXPECT_EQ(kx_lua_sandbox_violation(L, "io.open", "x.txt"), 2);
    ASSERT_EQ(lua_gettop(L), top + 2);
    EXPECT_TRUE(lua_isnil(L, -2));
    EXPECT_STREQ(lua_tostring(L, -1), "io.open(x.txt): sandbox violation");
    EXPECT_EQ(kx_lua_sandbox_violation(L, "lfs.locations", nullptr), 2);
    EXPECT_STREQ(lua_tostring(L, -1), "lfs.locations(): sandbox violation");
    EXPECT_EQ(log(), line("ERROR  ", "LUA", "sandboxed -> io.open(x.txt): sandbox violation") +
                         line("ERROR  ", "LUA", "sandboxed -> lfs.locations(): sandbox violation"));
    lua_settop(L, 0);
    kx_lua_close(L);
    log();

    // A state without a name or level reads as level 0 and is logged as "?".
    lua_State* plain = luaL_newstate();
    EXPECT_EQ(kx_lua_sandbox_level(plain), 0);
    kx_lua_sandbox_violation(plain, "os.remove", "f");
    EXPECT_EQ(log(), line("ERROR  ", "LUA", "? -> os.remove(f): sandbox violation"));
    lua_close(plain);
}

}  // namespace
