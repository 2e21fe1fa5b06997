// What a unit of a user text's work stands for. A unit is at most about a tenth of a microsecond of the slowest
// case measured of what it charges, and at least a hundredth of one of an ordinary case: an instruction with the
// count hook before it takes about 0.02 µs, and each rate below was set from the slowest case built of its kind
// (the rows of the rates benchmark), with room to spare for a sanitizer build and a loaded machine.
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
// Writing a number out as text ("%.14g", for .., tostring or a concatenation): up to 0.7 µs.
inline constexpr double kUnitsPerNumberWritten = 8;
// Stepping to the next node of a table's chain, or probing a slot in a length search: 2.5 ns out of the nearer
// caches, read once by the count and once by the interpreter.
inline constexpr double kChainNodesPerUnit = 16;
// Looking at a slot of a table as a rehash counts its keys: 1 ns.
inline constexpr double kScannedSlotsPerUnit = 64;
// Moving a value on the stack (an argument, a result, an extra argument, an element stored or returned): 2 ns.
inline constexpr double kMovedValuesPerUnit = 32;
// Calling a function from C, through the library's replacement and the interpreter's call and return: 0.2 µs.
inline constexpr double kUnitsPerCall = 2;
// The compiler's steps: a node of its table of constants (5 ns in a chain of colliding numbers), an entry of a list
// of jumps (3 ns along a chain of elseif branches), a local variable compared with a name (1.5 ns).
inline constexpr double kConstantNodesPerUnit = 16;
inline constexpr double kJumpsPerUnit = 16;
inline constexpr double kLocalsPerUnit = 64;

}  // namespace lu::sandbox
