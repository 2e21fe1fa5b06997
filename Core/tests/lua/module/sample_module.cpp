// A C module for the loader tests: "sample" and its submodule "sample.sub" in one file.
#include <lua.hpp>

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int luaopen_sample(lua_State* L) {
    lua_newtable(L);
    lua_pushinteger(L, 42);
    lua_setfield(L, -2, "answer");
    return 1;
}

EXPORT int luaopen_sample_sub(lua_State* L) {
    lua_pushstring(L, "submodule");
    return 1;
}
