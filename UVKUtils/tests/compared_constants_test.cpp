#include "compared_constants.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(ComparedConstantsTest, OnlyConstantsThatOrderOrArithmeticTakeCount) {
    const std::string lit(300, 'y');
    const std::string q = "'" + lit + "'";
    const std::pair<std::string, std::size_t> cases[] = {
        {"p={a = 1, b = 'xy'}", 0},
        {"p={a = " + q + "}", 0},
        {"p={a = " + q + " .. 'x', b = #" + q + ", c = " + q + " == x, [" + q + "] = t[" + q + "]}", 0},
        {"p={a = x < " + q + "}", 300},
        {"p={a = " + q + " <= x}", 300},
        {"p={a = x > 'ab' or x >= " + q + "}", 300},
        {"p={a = " + q + " + 1}", 300},
        {"p={a = 2 ^ " + q + "}", 300},
        {"p={a = 'abc' * 2, b = x < 'abcdefg'}", 7},
        {"p={f = function() return function() return x < " + q + " end end}", 300},
        {"local s = " + q + " p={a = s < s}", 0},
    };
    std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
    lua_State* L = state.get();
    for (const auto& [chunk, longest] : cases) {
        ASSERT_EQ(luaL_loadstring(L, chunk.c_str()), 0) << chunk.substr(0, 80);
        EXPECT_EQ(lu::sandbox::longestComparedConstant(L, 12345), longest) << chunk.substr(0, 80);
        lua_settop(L, 0);
    }
}

TEST(ComparedConstantsTest, WhatCannotBeReadCountsAsTheFallback) {
    std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
    lua_State* L = state.get();
    lua_pushnumber(L, 1);
    EXPECT_EQ(lu::sandbox::longestComparedConstant(L, 12345), 12345u);
    lua_pushcfunction(L, [](lua_State*) { return 0; });
    EXPECT_EQ(lu::sandbox::longestComparedConstant(L, 12345), 12345u);
}

}  // namespace
