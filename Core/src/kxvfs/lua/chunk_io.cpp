// Loading and dumping through the chunk converter.
#define KX_LUA_NO_ROUTING
#include "kxvfs/lua/kx_lua.h"

#include <cstring>
#include <new>
#include <string>

#include "kxvfs/lua/chunk_convert.h"

namespace {

// Sits between the library's parser and the caller's reader. Text chunks stream through; a binary chunk is
// gathered whole and handed over in the native layout. It runs inside lua_load's protected call, so the caller's
// reader may raise errors as with the plain library.
struct LoadProxy {
    lua_Reader reader;
    void* data;
    enum { undecided, text, binary_done } mode = undecided;
    std::string native;
    kx::ChunkFault fault = kx::ChunkFault::none;
};

const char* proxy_read(lua_State* L, void* ud, size_t* size) {
    auto* proxy = static_cast<LoadProxy*>(ud);
    switch (proxy->mode) {
    case LoadProxy::text:
        return proxy->reader(L, proxy->data, size);
    case LoadProxy::binary_done:
        *size = 0;
        return nullptr;
    case LoadProxy::undecided:
        break;
    }
    const char* piece = proxy->reader(L, proxy->data, size);
    if (piece == nullptr || *size == 0 || piece[0] != LUA_SIGNATURE[0]) {
        proxy->mode = LoadProxy::text;
        return piece;
    }
    proxy->mode = LoadProxy::binary_done;
    bool out_of_memory = false;
    try {
        std::string system(piece, *size);
        for (;;) {
            size_t more = 0;
            const char* next = proxy->reader(L, proxy->data, &more);
            if (next == nullptr || more == 0)
                break;
            system.append(next, more);
        }
        // On a fault the prefix before the faulting field is handed over: the library's loader fails on it
        // without sizing anything by the fault, and kx_lua_load names the fault.
        proxy->fault = kx::lua_chunk_to_native(system, proxy->native);
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
    }
    if (out_of_memory) {
        lua_pushliteral(L, "not enough memory");
        lua_error(L);
    }
    *size = proxy->native.size();
    return proxy->native.data();
}

// How the library's loader names a binary chunk in its messages.
const char* undump_name(const char* chunkname) {
    if (!chunkname)
        return "?";
    if (*chunkname == '@' || *chunkname == '=')
        return chunkname + 1;
    if (*chunkname == LUA_SIGNATURE[0])
        return "binary string";
    return chunkname;
}

struct BufferPiece {
    const char* data;
    size_t size;
};

const char* buffer_read(lua_State*, void* ud, size_t* size) {
    auto* piece = static_cast<BufferPiece*>(ud);
    if (piece->size == 0)
        return nullptr;
    *size = piece->size;
    piece->size = 0;
    return piece->data;
}

int collect_write(lua_State*, const void* p, size_t size, void* ud) {
    try {
        static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

int buffer_write(lua_State*, const void* p, size_t size, void* ud) {
    luaL_addlstring(static_cast<luaL_Buffer*>(ud), static_cast<const char*>(p), size);
    return 0;
}

int load_result(lua_State* L, int status) {
    if (status == 0)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int string_dump(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 1);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    if (kx_lua_dump(L, buffer_write, &b) != 0)
        return luaL_error(L, "unable to dump given function");
    luaL_pushresult(&b);
    return 1;
}

int base_loadstring(lua_State* L) {
    size_t size;
    const char* s = luaL_checklstring(L, 1, &size);
    const char* chunkname = luaL_optstring(L, 2, s);
    return load_result(L, kx_luaL_loadbuffer(L, s, size, chunkname));
}

// The reader of load(): calls the function at index 1 for each piece and anchors the piece at index 3.
const char* function_read(lua_State* L, void*, size_t* size) {
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        *size = 0;
        return nullptr;
    }
    if (lua_isstring(L, -1)) {
        lua_replace(L, 3);
        return lua_tolstring(L, 3, size);
    }
    luaL_error(L, "reader function must return a string");
    return nullptr;
}

int base_load(lua_State* L) {
    const char* chunkname = luaL_optstring(L, 2, "=(load)");
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 3);  // function, name and the slot that anchors the current piece
    return load_result(L, kx_lua_load(L, function_read, nullptr, chunkname));
}

}  // namespace

int kx_lua_load(lua_State* L, lua_Reader reader, void* data, const char* chunkname) {
    LoadProxy proxy{reader, data, LoadProxy::undecided, {}, kx::ChunkFault::none};
    int status = lua_load(L, proxy_read, &proxy, chunkname);
    if (status == LUA_ERRSYNTAX && proxy.fault != kx::ChunkFault::none) {
        lua_pop(L, 1);
        lua_pushfstring(L, "%s: %s in precompiled chunk", undump_name(chunkname),
                        kx::lua_chunk_fault_text(proxy.fault));
    }
    return status;
}

int kx_lua_dump(lua_State* L, lua_Writer writer, void* data) {
    std::string system;
    kx::ChunkFault fault = kx::ChunkFault::none;
    int status = 0;
    bool out_of_memory = false;
    try {
        std::string native;
        status = lua_dump(L, collect_write, &native);
        if (status == 0)
            fault = kx::lua_chunk_to_system(native, system);
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
    }
    if (out_of_memory)
        return 1;
    if (status != 0)
        return status;
    if (fault == kx::ChunkFault::string_too_big)
        return luaL_error(L, "can't save chunk: string size exceeds 4GB");
    if (fault != kx::ChunkFault::none)
        return 1;
    return writer(L, system.data(), system.size(), data);
}

int kx_luaL_loadbuffer(lua_State* L, const char* buff, size_t size, const char* name) {
    BufferPiece piece{buff, size};
    return kx_lua_load(L, buffer_read, &piece, name);
}

int kx_luaL_loadstring(lua_State* L, const char* s) { return kx_luaL_loadbuffer(L, s, std::strlen(s), s); }

void kx_lua_open_chunk_functions(lua_State* L) {
    lua_getglobal(L, "string");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, string_dump);
        lua_setfield(L, -2, "dump");
    }
    lua_pop(L, 1);
    lua_register(L, "loadstring", base_loadstring);
    lua_register(L, "load", base_load);
}
