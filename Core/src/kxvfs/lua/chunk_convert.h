// Precompiled Lua chunks in two layouts: the system's (string sizes as u32, header byte 8 = 4) and the linked
// library's native one (string sizes as size_t). Everything else of the two layouts is the same, so a conversion
// rewrites string sizes and copies the rest.
// A conversion never throws on bad input: it stops at the first fault and reports it. The output then holds the
// fields before the faulting one, so no count or size that the loader would allocate by reaches it unchecked:
// every count and string size is checked against the bytes left, and nesting stops at the loader's own depth
// limit. Bytes after the main function are dropped, as the loader ignores them. Thread-safe (no state).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kx {

enum class ChunkFault {
    none,
    bad_header,     // the header is complete but not the expected layout's
    truncated,      // the chunk ends inside a field
    bad_integer,    // a negative count
    bad_constant,   // an unknown constant type, or an empty string constant (the collector cannot hold one)
    missing_name,   // an empty name of a local or an upvalue (the debug information reads every name)
    too_deep,       // functions nested deeper than the loader allows
    string_too_big  // a string size that the system layout cannot hold (4 GiB or more)
};

// The words for a fault ("unexpected end", "code too deep", ...) in the loader's message form
// "<chunk>: <words> in precompiled chunk"; null for none.
const char* lua_chunk_fault_text(ChunkFault fault);

inline constexpr std::size_t kLuaChunkHeaderSize = 12;

// The two 12-byte headers.
std::string_view lua_system_chunk_header();
std::string_view lua_native_chunk_header();

// System layout -> native layout (before loading).
ChunkFault lua_chunk_to_native(std::string_view system_chunk, std::string& native_out);

// Native layout -> system layout (after dumping).
ChunkFault lua_chunk_to_system(std::string_view native_chunk, std::string& system_out);

}  // namespace kx
