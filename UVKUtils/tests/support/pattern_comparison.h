// Lua 5.1's own pattern functions beside the sandbox's, in one state that install() prepared: a call made of both
// with the same arguments, and what differs between their outcomes (results or error, each step of gmatch), outside
// a bounded call or inside one. Shared by the pattern functions' tests and their fuzz target.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "kxvfs/lua/kx_lua.h"
#include "user_text_budget.h"
#include "user_text_sandbox.h"

namespace pattern_comparison {

// Lua 5.1's own functions are kept as lua51.*; compare(kind, ...) calls both and answers "" when they gave the same
// (results or error, each iteration of gmatch), else both outcomes. gsub's replacement may be one of `replacers`,
// named by its index.
inline constexpr const char* kComparison = R"lua(
local lua51 = lua51
local ours = {find = string.find, match = string.match, gmatch = string.gmatch, gsub = string.gsub}
local function show(ok, ...)
  local out = {tostring(ok), tostring(select('#', ...))}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    out[#out + 1] = type(v) == 'string' and string.format('%q', v) or type(v) .. ' ' .. tostring(v)
  end
  return table.concat(out, ' ')
end
local function outcome(library, kind, ...)
  if kind ~= 'gmatch' then return show(pcall(library[kind], ...)) end
  local ok, iterator = pcall(library.gmatch, ...)
  if not ok then return show(false, iterator) end
  local out = {}
  for i = 1, 40 do
    local step = {pcall(iterator)}
    out[#out + 1] = show(unpack(step))
    if not step[1] or step[2] == nil then break end
  end
  return table.concat(out, '; ')
end
replacers = {
  function(...) return table.concat({...}, ',') end,
  function() end,
  function(a) return #a end,
  function() return {} end,
  function() return false end,
  function(a) return (a:gsub('%a', '%0%0')) end,
  {a = 'A', b = 1, ab = false, [' '] = '_', c = {}},
  {},
}
function compare(kind, ...)
  local args = {...}
  local count = select('#', ...)
  if kind == 'gsub' and type(args[3]) == 'number' and args[3] < 0 then args[3] = replacers[-args[3]] end
  local mine, theirs = outcome(ours, kind, unpack(args, 1, count)), outcome(lua51, kind, unpack(args, 1, count))
  if mine == theirs then return '' end
  return 'ours:    ' .. mine .. '\nlua 5.1: ' .. theirs
end
)lua";

struct Nil {};
// An argument: a string, a number (a negative one as gsub's third argument names a replacer), a boolean or nil.
using Arg = std::variant<Nil, std::string, double, bool>;
struct Call {
    std::string kind;
    std::vector<Arg> args;
};

inline std::string describe(const Call& call) {
    std::string out = call.kind + "(";
    for (const Arg& arg : call.args) {
        if (const auto* s = std::get_if<std::string>(&arg)) {
            out += "'";
            for (char c : *s)
                out += c == '\0' ? std::string("\\0") : std::string(1, c);
            out += "'";
        } else if (const auto* n = std::get_if<double>(&arg)) {
            out += std::to_string(*n);
        } else if (const auto* b = std::get_if<bool>(&arg)) {
            out += *b ? "true" : "false";
        } else {
            out += "nil";
        }
        out += ", ";
    }
    return out + ")";
}

class TwoLibraries {
public:
    TwoLibraries() : L_(luaL_newstate()) {
        luaL_openlibs(L_);
        run("lua51 = {find = string.find, match = string.match, gmatch = string.gmatch, gsub = string.gsub}");
        lu::sandbox::install(L_);
        run(kComparison);
    }
    ~TwoLibraries() { lua_close(L_); }
    TwoLibraries(const TwoLibraries&) = delete;
    TwoLibraries& operator=(const TwoLibraries&) = delete;

    lua_State* state() { return L_; }

    void run(const char* chunk) {
        if (luaL_dostring(L_, chunk) != 0) {
            std::fprintf(stderr, "%s\n", lua_tostring(L_, -1));
            std::abort();
        }
        lua_settop(L_, 0);
    }

    // What differs between the two libraries for the call, "" when nothing; inside a bounded call when asked.
    std::string differences(const Call& call, bool bounded) {
        lua_getglobal(L_, "compare");
        lua_pushlstring(L_, call.kind.data(), call.kind.size());
        for (const Arg& arg : call.args) {
            if (const auto* s = std::get_if<std::string>(&arg))
                lua_pushlstring(L_, s->data(), s->size());
            else if (const auto* n = std::get_if<double>(&arg))
                lua_pushnumber(L_, *n);
            else if (const auto* b = std::get_if<bool>(&arg))
                lua_pushboolean(L_, *b);
            else
                lua_pushnil(L_);
        }
        const int arguments = static_cast<int>(call.args.size()) + 1;
        const int status = bounded ? lu::sandbox::boundedCall(L_, arguments) : lua_pcall(L_, arguments, 1, 0);
        std::string result = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "(no result)";
        if (status != 0)
            result = "compare failed: " + result;
        lua_settop(L_, 0);
        return result;
    }

private:
    lua_State* L_;
};

}  // namespace pattern_comparison
