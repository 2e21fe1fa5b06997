// What a unit of a user text's work stands for. A unit is at most about a tenth of a microsecond of the slowest
// case measured of what it charges, and at least a hundredth of one of an ordinary case: an instruction with the
// count hook before it takes about 0.02 µs, and each rate below was set from the slowest case built of its kind
// (the rows of the rates benchmark), with room to spare for a sanitizer build and a loaded machine.
#pragma once

namespace lu::sandbox {

// Copying and collecting new bytes; a new block besides: the allocator's calls to make and free it (each reads the
// clock for the state's statistics), the collector's look at it and the string table's watch: about 0.1 µs.
inline constexpr double kAllocatedBytesPerUnit = 32;
inline constexpr double kUnitsPerBlock = 4;
// Comparing strings in order: up to 16 ns a byte under a user's collation, 8 ns a byte of a string of NULs
// (compared a piece between NULs at a time).
inline constexpr double kComparedBytesPerUnit = 4;
// Reading a string as a number: 2 ns a byte of a long number.
inline constexpr double kConvertedBytesPerUnit = 32;
// Copying, hashing, mapping the case of or comparing bytes for equality, as the library and the string table do
// with strings out of the caches: 0.5 ns a byte.
inline constexpr double kCopiedBytesPerUnit = 200;
// The pattern matcher (pattern_matcher.h): a step, an attempt at a position, an item tried or a character tested
// against an item, up to 8 ns (a nested level entered for each item of a backtracking pattern); a byte of a set, of
// a balance or of the check for special characters read, up to 2 ns (a set of escapes).
inline constexpr double kPatternStepsPerUnit = 8;
inline constexpr double kPatternBytesPerUnit = 32;
// A capture gsub pushes and adds to its buffer for each "%1" to "%9" of its replacement, beside the string made of
// it: 25 ns; a table gsub looks a match up in from C, beside the chain its key walks: 40 ns.
inline constexpr double kUnitsPerCapturePushed = 0.5;
inline constexpr double kUnitsPerLookup = 1;
// Stepping to the next string of a chain of the string table, out of the caches: 6 ns.
inline constexpr double kChainStringsPerUnit = 16;
// Writing a number out as printf does (number_text.h): a call's fixed cost (0.4 µs), a pass over the value's binary
// exponent, 64 bits at a time (60 ns a word), and for each digit written 20 ns and a pass over those words (10 ns
// a word): "%.14g" of 7 takes 0.75 µs, of 1e307 3.3 µs, "%.f" of 1e307 40 µs, each at most 50 ns a unit.
inline constexpr double kUnitsPerNumberWritten = 8;
inline constexpr double kUnitsPerNumberWord = 1.2;
inline constexpr double kUnitsPerDigit = 0.4;
inline constexpr double kUnitsPerDigitWord = 0.2;
// Writing an integer out (%d, %x, %c and the like): 0.2 µs, 0.45 µs for 99 digits.
inline constexpr double kUnitsPerIntegerWritten = 4;
inline constexpr double kUnitsPerIntegerDigit = 0.05;
// A pass of a library loop that reads, converts or pushes one value (string.byte and char, unpack, math.max and
// min): up to 18 ns.
inline constexpr double kLibraryValuesPerUnit = 4;
// A pass of libm's fmod, one for each binary exponent its dividend has above its divisor: 0.5 ns (1.1 µs at the
// widest gap, 2,094 passes to a subnormal divisor), up to 0.8 ns on a loaded machine.
inline constexpr double kQuotientBitsPerUnit = 64;
// Seeding C's random numbers (srand): 0.55 µs, its generator run 341 times.
inline constexpr double kUnitsPerRandomSeed = 10;
// An element table.insert or remove moves: read from one key and written to the next, 25 ns in the array part,
// besides the chains the keys walk and the keys a write adds.
inline constexpr double kUnitsPerMovedElement = 0.5;
// An element table.concat reads, checks and adds to its buffer: 40 ns.
inline constexpr double kUnitsPerJoinedElement = 1;
// A directive of string.format, scanned and written through sprintf whatever it writes: 0.25 µs; a byte it adds
// one at a time (the format's own bytes, %q's): up to 5 ns.
inline constexpr double kUnitsPerDirective = 4;
inline constexpr double kAddedBytesPerUnit = 16;
// Stepping to the next node of a table's chain, or probing a slot in a length search: 2.5 ns out of the nearer
// caches, read once by the count and once by the interpreter.
inline constexpr double kChainNodesPerUnit = 6;
// Looking at a slot of a table's array as a rehash counts its keys or a traversal skips it: 4 ns, with the count's
// own look; at a node of its hash part: 11 ns.
inline constexpr double kScannedSlotsPerUnit = 16;
inline constexpr double kScannedNodesPerUnit = 3;
// Moving a value on the stack (an argument, a result, an extra argument, an element stored or returned): 2 ns.
inline constexpr double kMovedValuesPerUnit = 32;
// Calling a function from C, through the library's replacement and the interpreter's call and return: 0.2 µs.
inline constexpr double kUnitsPerCall = 3;
// The compiler's steps: a node of its table of constants (5 ns in a chain of colliding numbers), an entry of a list
// of jumps (3 ns along a chain of elseif branches), a local variable compared with a name (1.5 ns).
inline constexpr double kConstantNodesPerUnit = 16;
inline constexpr double kJumpsPerUnit = 16;
inline constexpr double kLocalsPerUnit = 64;
// An error raised and caught: the exception thrown and unwound through the library's frames to the catch, and the
// message made with the position it names: 4.5 µs for a type error, 7.5 µs for an argument error; each call from C
// unwound beyond the protected one: 1.4 µs under nested sorts. Naming a value or a function in an error's message,
// as Lua walks the function and the sandbox walks it again to charge it: each instruction read (12 ns at most),
// each local variable looked at (2.3 ns).
inline constexpr double kUnitsPerCaughtError = 100;
inline constexpr double kUnitsPerUnwoundCall = 20;
inline constexpr double kWalkedInstructionsPerUnit = 8;
inline constexpr double kScannedLocalsPerUnit = 32;

}  // namespace lu::sandbox
