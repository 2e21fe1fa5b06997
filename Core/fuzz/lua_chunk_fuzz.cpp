// Arbitrary bytes as a Lua chunk: through the chunk converter into the library's loader, then a full collection
// of what loaded and a dump that must load again. Input in the library's own layout (what luac5.1 writes) is first
// turned into the system layout, so both directions of the converter take fuzzed bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "kxvfs/lua/chunk_convert.h"
#include "kxvfs/lua/kx_lua.h"
#include "kxvfs/lua/state.h"

namespace {

int collect(lua_State*, const void* p, size_t size, void* ud) {
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string system;
    if (input.starts_with(kx::lua_native_chunk_header())) {
        kx::lua_chunk_to_system(input, system);  // on a fault the prefix goes on: the loader must refuse it
        input = system;
    }
    lua_State* L = kx_lua_newstate("fuzz");
    if (luaL_loadbuffer(L, input.data(), input.size(), "=fuzz") == 0) {
        lua_gc(L, LUA_GCCOLLECT, 0);  // with the function alive: every constant and name is traversed
        std::string dumped;
        if (lua_dump(L, collect, &dumped) != 0 || luaL_loadbuffer(L, dumped.data(), dumped.size(), "=dumped") != 0)
            __builtin_trap();
    }
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    kx_lua_close(L);
    return 0;
}
