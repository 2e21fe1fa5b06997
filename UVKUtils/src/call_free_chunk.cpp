#include "call_free_chunk.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Opcodes of Lua 5.1 (lopcodes.h) that a chunk of data may hold: moves, constants, globals and fields,
// arithmetic, comparisons and jumps, table constructors, the final return. All others call something, make a
// closure, loop over an iterator or touch upvalues.
bool isDataOpcode(unsigned op) {
    constexpr unsigned loadnil = 3, getglobal = 5, gettable = 6, setglobal = 7, settable = 9,
                       newtable = 10, add = 12, testset = 27, ret = 30, setlist = 34;
    return op <= loadnil || op == getglobal || op == gettable || op == setglobal || op == settable ||
           op == newtable || (op >= add && op <= testset) || op == ret || op == setlist;
}

int appendDump(lua_State*, const void* bytes, size_t size, void* out) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
    return 0;
}

// Reads the little-endian or big-endian unsigned value of `size` bytes at `at`.
bool readUnsigned(const std::string& dump, std::size_t& at, std::size_t size, bool littleEndian,
                  std::uint64_t& out) {
    if (size > 8 || dump.size() - at < size)
        return false;
    out = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(dump[at + (littleEndian ? size - 1 - i : i)]);
        out = (out << 8) | byte;
    }
    at += size;
    return true;
}

}  // namespace

bool isCallFreeChunk(lua_State* L) {
    std::string dump;
    if (!lua_isfunction(L, -1) || lua_iscfunction(L, -1) || lua_dump(L, appendDump, &dump) != 0)
        return false;
    // Header: "\033Lua", version, format, endianness, then the sizes of int, size_t, Instruction and lua_Number,
    // and the number kind.
    constexpr std::size_t headerSize = 12;
    if (dump.size() < headerSize || std::memcmp(dump.data(), "\033Lua\x51", 5) != 0)
        return false;
    const bool littleEndian = dump[6] == 1;
    const std::size_t intSize = std::size_t(dump[7]), sizeTSize = std::size_t(dump[8]),
                      instructionSize = std::size_t(dump[9]);
    if (instructionSize != 4)
        return false;
    // The main function: its source name (a size_t length and the bytes), two ints of line numbers, four bytes
    // (upvalues, parameters, vararg flag, stack size), then its code: an int count and the instructions.
    std::size_t at = headerSize;
    std::uint64_t value = 0;
    if (!readUnsigned(dump, at, sizeTSize, littleEndian, value) || dump.size() - at < value)
        return false;
    at += std::size_t(value);
    if (!readUnsigned(dump, at, intSize, littleEndian, value) || !readUnsigned(dump, at, intSize, littleEndian, value))
        return false;
    at += 4;
    if (dump.size() < at || !readUnsigned(dump, at, intSize, littleEndian, value) ||
        (dump.size() - at) / instructionSize < value)
        return false;
    for (std::uint64_t i = 0; i < value; ++i) {
        std::uint64_t instruction = 0;
        readUnsigned(dump, at, instructionSize, littleEndian, instruction);
        if (!isDataOpcode(unsigned(instruction & 0x3F)))
            return false;
    }
    return true;
}
