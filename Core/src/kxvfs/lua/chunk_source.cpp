/*
 * Picks the state's chunk source and opens a reader for the named chunk, which lua_load compiles
 * through forward_read. The source is the registry entry when a userdata is stored there, and
 * otherwise the shared LuaSource. An exception from open, or a reader that fails before or during
 * loading, ends as LUA_ERRFILE with "failed to read".
 */
#include "kxvfs/lua/chunk_source.h"

#include <exception>

#include "kxvfs/lua/vfs_source.h"

const char lua_source_key[] = "kx.lua_source";

kx::ILuaSource::~ILuaSource() = default;

namespace {

const char* forward_read(lua_State* L, void* ud, size_t* size) {
    return static_cast<kx::ILuaReader*>(ud)->read(L, size);
}

kx::ILuaSource* default_source() { return &kxvfs::LuaSource::instance(); }

}  // namespace

int kx_lua_load_chunk(lua_State* L, const char* name) {
    lua_pushstring(L, lua_source_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    kx::ILuaSource* source = lua_isuserdata(L, -1) ? static_cast<kx::ILuaSource*>(lua_touserdata(L, -1)) : default_source();
    lua_pop(L, 1);
    std::unique_ptr<kx::ILuaReader> reader;
    bool unreadable = false;
    try {
        reader = source->open(name);
    } catch (const std::exception&) {
        unreadable = true;  // no exception may cross the interpreter's C frames
    }
    if (unreadable) {
        lua_pushfstring(L, "failed to read '%s'", name);
        return LUA_ERRFILE;
    }
    if (!reader)
        return -1;
    int status = LUA_ERRFILE;
    if (!reader->failed()) {
        status = lua_load(L, forward_read, reader.get(), name);
        // A read failure during lua_load outranks the compile result, which is popped so the read
        // message takes its place.
        if (reader->failed())
            lua_pop(L, 1);
    }
    if (reader->failed()) {
        lua_pushfstring(L, "failed to read '%s'", name);
        return LUA_ERRFILE;
    }
    return status;
}
