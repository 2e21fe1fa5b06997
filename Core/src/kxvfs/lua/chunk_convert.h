// Precompiled Lua chunks in two layouts: the system's (string sizes as u32, header byte 8 = 4) and the linked
// library's native one (string sizes as size_t). Everything else of the two layouts is the same, so a conversion
// rewrites string sizes and copies the rest.
// A conversion never throws on bad input: it stops at the first fault and reports it. What was written up to
// the fault stays in the output, so the library's own loader, fed that prefix, fails at the same place with its
// own message. Bytes after the main function are dropped, as the loader ignores them. Thread-safe (no state).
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
    bad_constant,   // an unknown constant type
    string_too_big  // a string size that the system layout cannot hold (4 GiB or more)
};

inline constexpr std::size_t kLuaChunkHeaderSize = 12;

// The two 12-byte headers.
std::string_view lua_system_chunk_header();
std::string_view lua_native_chunk_header();

// System layout -> native layout (before loading).
ChunkFault lua_chunk_to_native(std::string_view system_chunk, std::string& native_out);

// Native layout -> system layout (after dumping).
ChunkFault lua_chunk_to_system(std::string_view native_chunk, std::string& system_out);

}  // namespace kx
