/*
 * Reads Lua 5.1 internals by reinterpreting the state as the layout structs, and checks that
 * reading on a fresh state first. layoutIsKnown makes a string and finds it in its string-table
 * chain by the hash computed here, builds tables and reads their parts through the table view, and
 * runs a known chunk under a count hook. The hook's instructions and first frame are compared with
 * the compiled code. requireKnownLayout keeps that verdict for the process. The remaining
 * functions measure string-table chains: their length and the most strings of one length.
 */
#include "interpreter_view.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "chunk_dump.h"
#include "frame_view.h"
#include "kx/containers.h"
#include "kx/exception.h"
#include "table_view.h"

namespace lu::interp {
namespace {

using layout::String;
using layout::StringTable;

const StringTable& stringTable(lua_State* L) { return *reinterpret_cast<const layout::State*>(L)->global; }

const String* chainHead(const StringTable& table, std::uint32_t hash) {
    // The bucket is the hash masked by size - 1, which equals the hash modulo size only when size
    // is a power of two.
    return table.buckets[hash & std::uint32_t(table.size - 1)];
}

ChainLoad loadOf(const String* head) {
    ChainLoad load;
    kx::vector<std::size_t> lengths;
    for (const String* s = head; s; s = s->next) {
        ++load.strings;
        lengths.push_back(s->length);
    }
    // Sorting groups equal lengths, so the longest run of equals is the largest count of one
    // length. For example, 3,5,3,3 sorts to 3,3,3,5 and gives 3.
    std::sort(lengths.begin(), lengths.end());
    for (std::size_t i = 0, run = 0; i < lengths.size(); ++i) {
        run = i > 0 && lengths[i] == lengths[i - 1] ? run + 1 : 1;
        load.mostOfOneLength = std::max(load.mostOfOneLength, std::uint32_t(run));
    }
    return load;
}

// The same for the short chains an ordinary table has, without allocating.
ChainLoad loadOfShort(const String* head) {
    constexpr std::uint32_t kShort = 16;
    std::size_t lengths[kShort];
    ChainLoad load;
    for (const String* s = head; s; s = s->next) {
        // A chain longer than the fixed array falls back to the allocating count, restarted from
        // the head.
        if (load.strings == kShort)
            return loadOf(head);
        lengths[load.strings++] = s->length;
    }
    for (std::uint32_t i = 0; i < load.strings; ++i) {
        // Each length counts its equals, itself included, so a chain of 16 costs at most 256
        // comparisons.
        std::uint32_t same = 0;
        for (std::uint32_t j = 0; j < load.strings; ++j)
            same += lengths[j] == lengths[i];
        load.mostOfOneLength = std::max(load.mostOfOneLength, same);
    }
    return load;
}

bool stringIsInItsChain(lua_State* L, const char* bytes, std::size_t size) {
    // The string's header sits immediately before its bytes. It must show the string type, the
    // length and this file's own hash before the chain is searched.
    const auto* header = reinterpret_cast<const String*>(bytes - kStringHeader);
    if (header->tt != LUA_TSTRING || header->length != size || header->hash != stringHash(bytes, size))
        return false;
    const StringTable& table = stringTable(L);
    // A size below 32 or one that is not a power of two is rejected, since chainHead's mask
    // assumes a power of two.
    if (table.size < 32 || (table.size & (table.size - 1)) != 0)
        return false;
    for (const String* s = chainHead(table, header->hash); s; s = s->next) {
        if (s == header)
            return true;
    }
    return false;
}

struct InstructionProbe {
    kx::vector<std::uint32_t> seen;
    // What the first step's frame showed: its extra arguments, first two constants and environment.
    bool framed = false;
    unsigned varargs = 0;
    double firstConstant = 0;
    std::size_t secondConstantLength = 0;
    const void* environment = nullptr;
};
// The hook receives no user data, so it finds its record here; this pointer is set only while
// hookSeesEachInstruction runs the chunk.
thread_local InstructionProbe* probe = nullptr;

void recordInstruction(lua_State* L, lua_Debug*) {
    if (!probe)
        return;
    probe->seen.push_back(currentInstruction(L));
    // Only the first step's frame is recorded, before the chunk's own instructions change its
    // registers.
    if (!probe->framed) {
        const Frame frame(L);
        probe->framed = true;
        probe->varargs = frame.varargs();
        probe->firstConstant = frame.constant(0).n;
        probe->secondConstantLength = stringLength(frame.constant(1));
        probe->environment = frame.environment();
    }
}

// Straight-line code runs each instruction once, in order, up to its first return; its frame holds the extra
// arguments it was given and its constants in the order they appear.
bool hookSeesEachInstruction(lua_State* L) {
    // The locals make constant 0 the number 1 and constant 1 a one-byte string, which the checks
    // below expect.
    const char* code = "local a, b = 1, 'x' local c = a + 2 return c, b";
    if (luaL_loadstring(L, code) != 0) {
        lua_pop(L, 1);
        return false;
    }
    kx::vector<std::uint32_t> compiled;
    lu::chunk::visitDumpedFunctions(L, [&](const lu::chunk::DumpedFunction& f) {
        compiled = f.instructions;
        return false;
    });
    InstructionProbe seen;
    probe = &seen;
    // These three extra arguments are what the probe's varargs must read as 3.
    for (int extra = 0; extra < 3; ++extra)
        lua_pushboolean(L, 1);
    // A count of 1 calls the hook before every instruction.
    lua_sethook(L, recordInstruction, LUA_MASKCOUNT, 1);
    const int status = lua_pcall(L, 3, 0, 0);
    lua_sethook(L, nullptr, 0, 0);
    probe = nullptr;
    if (status != 0) {
        lua_pop(L, 1);
        return false;
    }
    const auto firstReturn = std::find_if(compiled.begin(), compiled.end(), [](std::uint32_t i) {
        return lu::chunk::opcodeOf(i) == lu::chunk::kReturn;
    });
    // The hook must have seen exactly the compiled instructions up to and including the first
    // RETURN, in order. The frame must also show the 3 extras, both constants and the globals
    // table as the environment.
    return firstReturn != compiled.end() &&
           std::equal(seen.seen.begin(), seen.seen.end(), compiled.begin(), firstReturn + 1) &&
           seen.seen.size() == std::size_t(firstReturn - compiled.begin() + 1) && seen.varargs == 3 &&
           seen.firstConstant == 1 && seen.secondConstantLength == 1 &&
           seen.environment == lua_topointer(L, LUA_GLOBALSINDEX);
}

// A table's parts are where the table view reads them: its metatable, its array, its hash part with a key found
// along its chain, and the shared empty node of every table without a hash part.
bool tablesAreRead(lua_State* L) {
    lua_newtable(L);
    lua_newtable(L);
    const auto* empty = tableOf(stackValue(L, -2));
    const auto* other = tableOf(stackValue(L, -1));
    // Two fresh tables without a hash part must share one empty node and have lsizenode 0.
    if (!empty || !other || empty->node != other->node || empty->lsizenode != 0)
        return false;
    lua_pushvalue(L, -2);
    lua_setmetatable(L, -2);
    if (other->metatable != empty || empty->metatable)
        return false;
    // The shared empty node is recorded so the table view can tell a table with no hash part.
    learnEmptyNode(empty->node);
    // createtable(2, 4) followed by keys 1 to 3 must still read as an array of 2 and 4 hash slots,
    // because key 3 and "probe" go to the hash part.
    lua_createtable(L, 2, 4);
    for (int i = 1; i <= 3; ++i) {
        lua_pushboolean(L, 1);
        lua_rawseti(L, -2, i);
    }
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "probe");
    const auto* table = tableOf(stackValue(L, -1));
    lua_pushliteral(L, "probe");
    lua_pushliteral(L, "absent");
    LongestChains chains;
    const bool read = table && table->sizearray == 2 && hashSlots(*table) == 4 && table->array[1].tt == LUA_TBOOLEAN &&
                      lookupNodes(*table, stackValue(L, -2), 8, chains) >= 1 && containsKey(*table, stackValue(L, -2)) &&
                      !containsKey(*table, stackValue(L, -1)) && lengthSearchSteps(*table, 64, chains) >= 1;
    // This pops the two empty tables, the probed table and the two key strings.
    lua_pop(L, 5);
    return read;
}

}  // namespace

std::uint32_t stringHash(const char* bytes, std::size_t size) {
    auto hash = static_cast<std::uint32_t>(size);
    // The step grows by one for every 32 bytes. A 100-byte string gets step 4 and reads bytes 100,
    // 96, …, 4, which is 25 of them.
    const std::size_t step = (size >> 5) + 1;
    for (std::size_t left = size; left >= step; left -= step)
        hash ^= (hash << 5) + (hash >> 2) + static_cast<unsigned char>(bytes[left - 1]);
    return hash;
}

bool layoutIsKnown() {
    lua_State* L = luaL_newstate();
    if (!L)
        return false;
    const std::string probeText = "interpreter view probe";
    lua_pushlstring(L, probeText.data(), probeText.size());
    // The string-table check and the table check run before the hook check, which is the only one
    // that runs code.
    const bool known = stringIsInItsChain(L, lua_tostring(L, -1), probeText.size()) && tablesAreRead(L) &&
                       hookSeesEachInstruction(L);
    lua_close(L);
    return known;
}

void requireKnownLayout() {
    // The function-local static runs the check once, on first use, and every later call reuses the
    // result.
    static const bool known = layoutIsKnown();
    if (!known)
        throw kx::ExtException("The Lua library's layout is not the one user texts are bounded by.", __FILE__, __LINE__);
}

// When the count hook runs, savedpc has already moved past the instruction it interrupts.
std::uint32_t currentInstruction(lua_State* L) { return reinterpret_cast<const layout::State*>(L)->savedpc[-1]; }

StringTableShape stringTableShape(lua_State* L) {
    const StringTable& table = stringTable(L);
    return {std::uint32_t(table.size), table.strings};
}

bool chainOfBlock(lua_State* L, const void* block, std::size_t blockSize, ChainLoad& out) {
    const auto* header = static_cast<const String*>(block);
    // The block must be exactly a header, the length and a terminating byte, with the string type
    // in the header.
    if (blockSize < kStringHeader + 1 || header->tt != LUA_TSTRING ||
        header->length + kStringHeader + 1 != blockSize) {
        return false;
    }
    // The header only says where to look: a block of another kind may hold anything there. The block is a string
    // once the string table links it.
    const String* head = chainHead(stringTable(L), header->hash);
    const String* s = head;
    // Only membership in the chain the header's hash selects makes the block a string; the header
    // fields alone are not enough.
    while (s && s != header)
        s = s->next;
    if (!s)
        return false;
    out = loadOfShort(head);
    return true;
}

ChainLoad heaviestChains(lua_State* L) {
    const StringTable& table = stringTable(L);
    ChainLoad heaviest;
    for (std::int32_t i = 0; i < table.size; ++i) {
        // The two maxima are taken independently, so they may come from different buckets.
        const ChainLoad load = loadOfShort(table.buckets[i]);
        heaviest.strings = std::max(heaviest.strings, load.strings);
        heaviest.mostOfOneLength = std::max(heaviest.mostOfOneLength, load.mostOfOneLength);
    }
    return heaviest;
}

}  // namespace lu::interp
