#include "user_text_sandbox.h"

#include "bounded_library.h"
#include "frame_view.h"
#include "interpreter_view.h"
#include "string_table_load.h"
#include "table_view.h"
#include "whole_collections.h"

namespace lu::sandbox {
namespace {

constexpr const char* kLibraries[] = {"math", "string", "table"};

// Registry key of the string library as install found it, which the strings' __index answers from. A string, as
// every key of the registry: where a key placed by its address lies in a table decides the order the collector
// visits the table's values in, and so the collector's pace, which must not hang on addresses.
const char kStringLibraryKey[] = "lu.sandbox.string_library";

// Pushes a shallow copy of the table at `index`. The copy is sized up front: every node's text gets fresh copies,
// and growing them key by key costs more than counting.
void pushCopy(lua_State* L, int index) {
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    int entries = 0;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        ++entries;
        lua_pop(L, 1);
    }
    lua_createtable(L, 0, entries);
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
    }
}

void pushRegistryValue(lua_State* L, const char* key) {
    lua_pushstring(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

// __index of strings: upvalue 1 the string library. A function rather than the library itself, so that a text that
// reaches the strings' metatable reaches no table the helper script and later texts share.
int stringIndex(lua_State* L) {
    chargeValues(L, 2);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    return 1;
}

void pushStringIndex(lua_State* L) {
    pushRegistryValue(L, kStringLibraryKey);
    lua_pushcclosure(L, stringIndex, 1);
}

// Whether the strings' metatable is as install made it: a table of one node, its entry __index, stringIndex, and no
// metatable of its own (a weak mode would let the collector take the __index, and what it holds would live on). A
// table that took other keys, even if it let them go, has grown, and its chains may hang on where they lay. Looking
// allocates nothing: the string it asks with is the name of a metamethod, which the state always holds.
bool routesStringMethods(lua_State* L) {
    lua_pushliteral(L, "__index");
    if (!lua_getmetatable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    interp::requireKnownLayout();
    const interp::layout::Table& table = *interp::tableOf(interp::stackValue(L, -1));
    lua_pushvalue(L, -2);
    lua_rawget(L, -2);
    const bool routes = table.sizearray == 0 && interp::hashSlots(table) == 1 && !table.metatable &&
                        lua_tocfunction(L, -1) == stringIndex;
    lua_pop(L, 3);
    return routes;
}

// Strings share one metatable, which a text reaches through whatever the auxiliary script hands on (getmetatable, or
// a function of its own that returns it): what one text changed there would hold for the texts after it. Anything
// but the metatable install made gives way to a new one like it; answers whether it did.
bool routeStringMethods(lua_State* L) {
    if (routesStringMethods(L))
        return false;
    lua_pushliteral(L, "__index");
    lua_createtable(L, 0, 1);
    pushStringIndex(L);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
    return true;
}

struct TextRun {
    const std::string& text;
    const std::function<void(lua_State*)>& compiled;
};

// Arguments: the TextRun, the environment.
int loadAndRun(lua_State* L) {
    const auto* run = static_cast<const TextRun*>(lua_touserdata(L, 1));
    boundedLoadString(L, run->text.c_str(), run->text.size());
    if (run->compiled)
        run->compiled(L);
    lua_pushvalue(L, 2);
    lua_setfenv(L, -2);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 2;
}

}  // namespace

void install(lua_State* L) {
    stopIncrementalCollector(L);
    installBoundedLibraryFunctions(L);
    lua_pushstring(L, kStringLibraryKey);
    lua_getfield(L, LUA_GLOBALSINDEX, "string");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
    }
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushliteral(L, "");
    if (lua_getmetatable(L, -1)) {
        pushStringIndex(L);
        lua_setfield(L, -2, "__index");
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void pushEnvironment(lua_State* L, int auxFunctionsRef) {
    // Names of the libraries are looked up below: a heavy chain an earlier run left is collected first.
    StringTableLoad::of(L).settle(L);
    lua_newtable(L);
    const int env = lua_gettop(L);
    for (const char* library : kLibraries) {
        lua_getfield(L, LUA_GLOBALSINDEX, library);
        if (lua_istable(L, -1))
            pushCopy(L, -1);
        else
            lua_pushnil(L);
        lua_setfield(L, env, library);
        lua_pop(L, 1);
    }
    if (auxFunctionsRef != LUA_NOREF && auxFunctionsRef != LUA_REFNIL) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, auxFunctionsRef);
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, env);
        }
        lua_pop(L, 1);
    }
}

int runIn(lua_State* L, int env) {
    lua_pushvalue(L, env);
    lua_setfenv(L, -2);
    return boundedCall(L, 0);
}

int loadAndRunIn(lua_State* L, const std::string& text, int env, const std::function<void(lua_State*)>& compiled,
                 SharedWork* shared) {
    env = env < 0 ? lua_gettop(L) + env + 1 : env;
    TextRun run{text, compiled};
    lua_pushcfunction(L, loadAndRun);
    lua_pushlightuserdata(L, &run);
    lua_pushvalue(L, env);
    routeStringMethods(L);
    const int status = boundedCall(L, 2, shared, textWork(text.size()));
    // What the text hung on the strings' metatable goes with the text, and its memory with it.
    if (routeStringMethods(L)) {
        collectWhole(L);
        StringTableLoad::of(L).lookAtWholeTable(L);
    }
    return status;
}

}  // namespace lu::sandbox
