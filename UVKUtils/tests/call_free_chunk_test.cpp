#include "call_free_chunk.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(CallFreeChunkTest, OnlyChunksOfDataAreCallFree) {
    const std::pair<const char*, bool> cases[] = {
        {"p={a = 1, b = 'x', c = true, d = nil}", true},
        {"p={a = {1, {2, 'y'}, k = 3}, b = -2 ^ 3 % 5, c = 'a' .. 1, d = #'abc'}", true},
        {"p={a = math.pi, b = x and y or z, c = 1 < 2, d = not q}", true},
        {"p={a = 1}; while q do q = false end", true},
        {"p={a = f()}", false},
        {"p={a = f 'x'}", false},
        {"p={a = f {1}}", false},
        {"p={a = s:rep(2)}", false},
        {"p={a = function() end}", false},
        {"return f()", false},
        {"p={}; for i = 1, 2 do end", false},
        {"p={}; for k in next, {} do end", false},
        {"p={...}", false},
    };
    std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
    lua_State* L = state.get();
    for (const auto& [chunk, callFree] : cases) {
        ASSERT_EQ(luaL_loadstring(L, chunk), 0) << chunk;
        EXPECT_EQ(isCallFreeChunk(L), callFree) << chunk;
        lua_settop(L, 0);
    }
}

TEST(CallFreeChunkTest, WhatIsNoLuaFunctionIsNotCallFree) {
    std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
    lua_State* L = state.get();
    lua_pushnumber(L, 1);
    EXPECT_FALSE(isCallFreeChunk(L));
    lua_pushcfunction(L, [](lua_State*) { return 0; });
    EXPECT_FALSE(isCallFreeChunk(L));
}

}  // namespace
