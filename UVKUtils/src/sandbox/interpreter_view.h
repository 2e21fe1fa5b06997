// What the Lua 5.1 interpreter is doing, read from its own structures: the instruction a count hook is about to let
// run, and the chains of its string table, where every string a state makes or looks up is compared with the
// strings of its chain that have its length. Neither is offered by Lua's API, so both are read at the places the
// library that this system links lays them out (Lua 5.1.5 on a 64-bit machine); `layoutIsKnown` checks those places
// on a real state before anything relies on them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kxvfs/lua/kx_lua.h"
#include "lua_layout.h"

namespace lu::interp {

// Whether the library's structures are where these readers look, tried on a state of its own: a string made on it
// is found in its chain with the length and hash computed here, and a count hook reads each instruction a known
// function runs.
bool layoutIsKnown();
// Throws kx::ExtException unless layoutIsKnown(), which it asks once a process.
void requireKnownLayout();

// Inside a count hook: the instruction about to run in the running Lua function.
std::uint32_t currentInstruction(lua_State* L);

// The hash Lua gives a string: seeded by its length, it reads at most 32 of its bytes, so long strings that
// differ elsewhere share it.
std::uint32_t stringHash(const char* bytes, std::size_t size);

// A string of the state's table as the allocator sees it: a block of `kStringHeader` + length + 1 bytes.
inline constexpr std::size_t kStringHeader = sizeof(layout::String);

struct ChainLoad {
    std::uint32_t strings = 0;
    // The most strings of one length in the chain: what a string of that length is compared with.
    std::uint32_t mostOfOneLength = 0;
};

struct StringTableShape {
    std::uint32_t buckets = 0;
    std::uint32_t strings = 0;
};
StringTableShape stringTableShape(lua_State* L);

// When `block` (of `blockSize` bytes, allocated by the state) holds a string, the load of the chain it is in;
// nothing changes and false is returned for a block of another kind. Its first kStringHeader bytes must have been
// written, by the interpreter or by whoever noted the block as new.
bool chainOfBlock(lua_State* L, const void* block, std::size_t blockSize, ChainLoad& out);

// The heaviest chain of the whole table, by each measure.
ChainLoad heaviestChains(lua_State* L);

}  // namespace lu::interp
