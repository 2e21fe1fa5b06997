#include "params_parser.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "kx/exception.h"
#include "call_free_chunk.h"
#include "params_lua_wrapper.h"
#include "user_text_sandbox.h"

namespace {

// End of the assignment "babylonjs_GUID" \s* "=" \s* \w+ ("-" \w+){4} that starts at `at`, or npos. Another
// exporter leaves it in texts, and it is never valid Lua. Scanned by hand: the classes never overlap, so
// greedy scanning is exact, and no regular-expression engine recurses over a long hostile word.
std::size_t guidAssignmentEnd(std::string_view text, std::size_t at) {
    constexpr std::string_view kName = "babylonjs_GUID";
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    auto isWord = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    std::size_t i = at + kName.size();
    while (i < text.size() && isSpace(text[i]))
        ++i;
    if (i == text.size() || text[i] != '=')
        return std::string_view::npos;
    ++i;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    for (int part = 0; part < 5; ++part) {
        if (part > 0) {
            if (i == text.size() || text[i] != '-')
                return std::string_view::npos;
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && isWord(text[i]))
            ++i;
        if (i == start)
            return std::string_view::npos;
    }
    return i;
}

std::string removeGuidAssignments(std::string_view text) {
    std::string result;
    std::size_t copied = 0;
    for (std::size_t at = text.find("babylonjs_GUID"); at != std::string_view::npos;) {
        const std::size_t end = guidAssignmentEnd(text, at);
        if (end == std::string_view::npos) {
            at = text.find("babylonjs_GUID", at + 1);
            continue;
        }
        result.append(text.substr(copied, at - copied));
        copied = end;
        at = text.find("babylonjs_GUID", end);
    }
    result.append(text.substr(copied));
    return result;
}

constexpr int kMaxTableDepth = 32;
// Each value counts its bytes plus this, so many tiny values or tables are bounded too.
constexpr std::size_t kValueOverhead = 32;
constexpr std::size_t kMaxValueBytes = std::size_t{64} << 20;

[[noreturn]] void fail(const std::string& message) { throw kx::ExtException(message, __FILE__, __LINE__); }

// What one parse may take out of the state, so shared or self-referencing tables cannot multiply it.
struct ValueBudget {
    std::size_t bytes = 0;

    void take(std::size_t size) {
        bytes += size + kValueOverhead;
        if (bytes > kMaxValueBytes)
            fail("Parser error:values too large.");
    }
};

// A number is written as Lua writes it ("%.14g"), without making a string of it in the state: the state's strings
// are made only inside bounded runs, which follow what the string table holds.
std::string stringAt(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TNUMBER) {
        char text[64];
        const int length = std::snprintf(text, sizeof text, LUA_NUMBER_FMT, lua_tonumber(L, index));
        return std::string(text, static_cast<std::size_t>(std::max(length, 0)));
    }
    std::size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
}

void flatten(lua_State* L, lu::ValueList& out, ValueBudget& budget, int depth) {
    if (depth > kMaxTableDepth)
        fail("Parser error:tables nested too deeply.");
    const int table = lua_gettop(L);
    const std::size_t n = lua_objlen(L, table);
    for (std::size_t i = 1; i <= n; ++i) {
        lua_pushnumber(L, static_cast<lua_Number>(i));
        lua_rawget(L, table);
        budget.take(0);
        if (lua_istable(L, -1)) {
            flatten(L, out, budget, depth + 1);
        } else if (lua_isstring(L, -1)) {
            out.push_back(stringAt(L, -1));
            budget.take(out.back().size());
        }
        lua_pop(L, 1);
    }
}

lu::ValueList classify(lua_State* L, ValueBudget& budget) {
    lu::ValueList values;
    switch (lua_type(L, -1)) {
        case LUA_TNUMBER:
        case LUA_TSTRING:
            values = {lua_isnumber(L, -1) ? "float" : "string", stringAt(L, -1)};
            break;
        case LUA_TBOOLEAN:
            values = {"float", lua_toboolean(L, -1) ? "1.0" : "0.0"};
            break;
        case LUA_TTABLE:
            flatten(L, values, budget, 1);
            return values;
        default:
            return values;
    }
    budget.take(values[1].size());
    return values;
}

// Empties the stack however the parse ends.
struct StackClearer {
    ParamsLuaWrapper& wrapper;
    ~StackClearer() { clearLuaStack(wrapper); }
};

void dispatch(const std::string& name, const lu::ValueList& values, const lu::HandlerList& handlers) {
    for (const kx::Ptr<lu::FuncHandler>& handler : handlers) {
        if (handler->accepts(name, values[0])) {
            handler->handle(name, values);
            return;
        }
    }
}

// The names of the fields of the table at `table`, in the order they are handled: the table's own, which follows from
// the names and the order the text set them in, unless a key placed by its address (a table, a function) lies among
// them and moves them about from run to run; then by name.
std::vector<std::string> fieldNames(lua_State* L, int table) {
    std::vector<std::string> names;
    bool placedByAddress = false;
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        lua_pop(L, 1);
        const int type = lua_type(L, -1);
        if (type == LUA_TSTRING)
            names.push_back(stringAt(L, -1));
        else if (type != LUA_TNUMBER && type != LUA_TBOOLEAN)
            placedByAddress = true;
    }
    if (placedByAddress)
        std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

void flattenTable(lua_State* L, lu::ValueList& out) {
    ValueBudget budget;
    flatten(L, out, budget, 1);
}

void parseParams(const std::string& text, const lu::HandlerList& handlers) {
    if (text.empty())
        return;
    ParamsLuaWrapper& wrapper = paramsLuaWrapper();
    lua_State* L = wrapper();
    if (const ParsedTextCache::Outcome* kept = wrapper.parsedTexts().find(text)) {
        if (!kept->failure.empty())
            fail(kept->failure);
        for (const auto& [name, values] : kept->fields)
            dispatch(name, values, handlers);
        return;
    }
    lu::sandbox::SharedWork& work = wrapper.textWork();
    StackClearer clearer{wrapper};

    const std::string chunk = "p={" + removeGuidAssignments(std::string_view(text.c_str())) + "};";
    lu::sandbox::pushEnvironment(L, wrapper.auxFunctions());
    const int env = lua_gettop(L);
    bool callFree = false;
    const int status = lu::sandbox::loadAndRunIn(
        L, chunk, env, [&](lua_State* state) { callFree = isCallFreeChunk(state); }, &work);
    if (status != 0) {
        const char* message = lua_tostring(L, -1);
        const std::string error =
            std::string("Parser error:") + (message ? message : "(error object is not a string)") + ".";
        if (work.lastStopped)
            wrapper.parsedTexts().keepFailure(text, error);
        fail(error);
    }

    lua_getfield(L, env, "p");
    if (!lua_istable(L, -1))
        fail("Parser error.");
    const int table = lua_gettop(L);
    ValueBudget budget;
    ParsedTextCache::Fields fields;
    for (std::string& name : fieldNames(L, table)) {
        lua_pushlstring(L, name.data(), name.size());
        lua_rawget(L, table);
        lu::ValueList values = classify(L, budget);
        lua_pop(L, 1);
        if (values.empty())
            fail("Invalid right side of expression for variable: '" + name + "'.");
        dispatch(name, values, handlers);
        if (callFree)
            fields.emplace_back(std::move(name), std::move(values));
    }
    if (callFree)
        wrapper.parsedTexts().keep(text, std::move(fields));
}
