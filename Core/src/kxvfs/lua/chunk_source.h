// Chunk sources: where a state's scripts come from. lua_loadfile and the package searcher load every script
// through kx_lua_load_chunk, which asks the state's source for a reader and compiles what it delivers.
// A state may hold a source of its own in its registry under lua_source_key (a string key; a light userdata whose value is a
// kx::ILuaSource*, owned by whoever stored it); without one the process-wide default source is used.
// Readers live only inside one kx_lua_load_chunk call, on the state's thread.
#pragma once

#include <cstddef>
#include <memory>

#include "kxvfs/lua/kx_lua.h"

namespace kx {

class ILuaReader {
public:
    virtual ~ILuaReader() = default;
    // The next piece of the chunk and its size; null at the end (the lua_Reader protocol).
    virtual const char* read(lua_State* L, size_t* size) = 0;
    // The reader could not deliver the chunk.
    virtual bool failed() = 0;
};

class ILuaSource {
public:
    // Null when the source has no chunk of that name.
    virtual std::unique_ptr<ILuaReader> open(const char* name) = 0;
    virtual ~ILuaSource() = 0;
};

class ILuaSourceImpl : public ILuaSource {
public:
    ~ILuaSourceImpl() override = default;
};

}  // namespace kx

extern const char lua_source_key[];

// -1 when the source has no chunk of that name (nothing pushed); otherwise the status of lua_load with the
// compiled chunk or the message pushed; a reader that fails gives LUA_ERRFILE and "failed to read '%s'".
// The chunk is named by `name` as given, so messages show it as [string "name"].
int kx_lua_load_chunk(lua_State* L, const char* name);
