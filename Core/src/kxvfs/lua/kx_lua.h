// The Lua API as the system uses it. Include this header, never <lua.hpp> directly: it routes loading and dumping
// of chunks to the kx_ wrappers, so precompiled chunks always have the system's layout (u32 string sizes) while
// the linked library keeps its own.
// The wrappers keep the library's contracts: statuses, messages and what they push. A binary chunk whose header is
// not the system's is refused as a bad header; one that the converter refuses (cut short, nested too deep, counts
// beyond its bytes, empty constants or names) fails with LUA_ERRSYNTAX and "<chunk>: <why> in precompiled chunk"
// before the library sizes anything by it. Errors of Lua unwind C++ frames (the library is built as C++).
#pragma once

#include <lua.hpp>

// lua_load of text chunks and of binary chunks in the system layout.
int kx_lua_load(lua_State* L, lua_Reader reader, void* data, const char* chunkname);
// lua_dump that hands the writer the system layout, in one piece. A string too long for that layout raises
// "can't save chunk: string size exceeds 4GB".
int kx_lua_dump(lua_State* L, lua_Writer writer, void* data);
int kx_luaL_loadbuffer(lua_State* L, const char* buff, size_t size, const char* name);
int kx_luaL_loadstring(lua_State* L, const char* s);
// luaL_loadfile with UTF-8 file names (up to 259 UTF-16 units) read through the wide file calls; a null name
// reads stdin.
int kx_luaL_loadfile(lua_State* L, const char* filename);

// Replaces string.dump, loadstring and load of a state whose base and string libraries are open.
void kx_lua_open_chunk_functions(lua_State* L);

#ifndef KX_LUA_NO_ROUTING
#undef luaL_loadbuffer
#undef luaL_loadstring
#undef luaL_loadfile
#define lua_load kx_lua_load
#define lua_dump kx_lua_dump
#define luaL_loadbuffer kx_luaL_loadbuffer
#define luaL_loadstring kx_luaL_loadstring
#define luaL_loadfile kx_luaL_loadfile
#endif
