// What a unit of a user text's work stands for. A unit is at most about a tenth of a microsecond of the slowest
// case measured of what it charges: an instruction takes less, and each rate below was set from the slowest case
// built of its kind, with room to spare for a sanitizer build and a loaded machine.
#pragma once

namespace lu::sandbox {

// Copying and collecting new bytes.
inline constexpr double kAllocatedBytesPerUnit = 32;
// Comparing strings in order: up to 16 ns a byte under a user's collation, 8 ns a byte of a string of NULs
// (compared a piece between NULs at a time).
inline constexpr double kComparedBytesPerUnit = 4;
// Reading a string as a number: 2 ns a byte of a long number.
inline constexpr double kConvertedBytesPerUnit = 32;
// Copying, hashing, mapping the case of or comparing bytes for equality, as the library and the string table do
// with strings out of the caches: 0.5 ns a byte.
inline constexpr double kCopiedBytesPerUnit = 200;
// Stepping to the next string of a chain of the string table, out of the caches: 6 ns.
inline constexpr double kChainStringsPerUnit = 16;
// Writing a number out as printf does: 10 µs for the 400 bytes a double may give, 25 ns a byte.
inline constexpr double kFormattedBytesPerUnit = 2;
// Walking what a block holds, such as a chain of a table's hash part (a 40-byte node in 2.5 ns when the chain is
// out of the nearer caches); a rehash of keys that share one chain is paid for by the steps that filled the table.
inline constexpr double kBlockBytesPerUnit = 1024;
// The compiler's steps: a node of its table of constants (5 ns in a chain of colliding numbers), an entry of a list
// of jumps (3 ns along a chain of elseif branches), a local variable compared with a name (1.5 ns).
inline constexpr double kConstantNodesPerUnit = 16;
inline constexpr double kJumpsPerUnit = 16;
inline constexpr double kLocalsPerUnit = 64;

}  // namespace lu::sandbox
