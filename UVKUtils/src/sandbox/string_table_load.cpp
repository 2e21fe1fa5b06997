#include "string_table_load.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "whole_collections.h"
#include "work_rates.h"

namespace lu::sandbox {
namespace {

// Its registry key: a string, as every key of the registry, so that where it lies there never hangs on an address.
const char kLoadKey[] = "lu.sandbox.string_table_load";

// Loads an ordinary table has: its chains are a few strings long, rarely two of one length.
constexpr interp::ChainLoad kCalm{32, 8};

// The library's buffer pushes its content as a string each time it fills (LUAL_BUFFERSIZE, BUFSIZ here).
constexpr double kBufferPiece = 8192;

}  // namespace

StringTableLoad& StringTableLoad::of(lua_State* L) {
    lua_pushstring(L, kLoadKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* load = static_cast<StringTableLoad*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (load)
        return *load;
    lua_pushstring(L, kLoadKey);
    load = new (lua_newuserdata(L, sizeof(StringTableLoad))) StringTableLoad;
    lua_rawset(L, LUA_REGISTRYINDEX);
    return *load;
}

void StringTableLoad::settle(lua_State* L) {
    const interp::StringTableShape shape = interp::stringTableShape(L);
    if (!looked_ || shape.strings > stringsSeen_ || shape.buckets < buckets_)
        lookAtWholeTable(L);
    if (heaviest_.strings > settledAbove_.strings || heaviest_.mostOfOneLength > settledAbove_.mostOfOneLength) {
        collectWhole(L);
        lookAtWholeTable(L);
        // What is still there after a collection is the state's own: no reason to collect again for it.
        settledAbove_ = {std::max(kCalm.strings, 2 * heaviest_.strings),
                         std::max(kCalm.mostOfOneLength, 2 * heaviest_.mostOfOneLength)};
    }
}

void StringTableLoad::lookAtWholeTable(lua_State* L) {
    heaviest_ = interp::heaviestChains(L);
    const interp::StringTableShape shape = interp::stringTableShape(L);
    buckets_ = shape.buckets;
    stringsSeen_ = shape.strings;
    pending_ = 0;
    overflow_ = false;
    if (!looked_)
        settledAbove_ = kCalm;
    looked_ = true;
}

void StringTableLoad::noteNewBlock(void* block, std::size_t size) {
    if (size <= interp::kStringHeader)
        return;
    std::memset(block, 0, interp::kStringHeader);
    if (pending_ == kPendingBlocks) {
        overflow_ = true;
        return;
    }
    blocks_[pending_++] = {block, size};
}

void StringTableLoad::forgetBlock(const void* block) {
    for (std::size_t i = pending_; i-- > 0;) {
        if (blocks_[i].at == block) {
            blocks_[i] = blocks_[--pending_];
            return;
        }
    }
}

double StringTableLoad::update(lua_State* L) {
    const interp::StringTableShape shape = interp::stringTableShape(L);
    if (overflow_ || shape.buckets < buckets_) {
        lookAtWholeTable(L);
        return static_cast<double>(shape.buckets) + shape.strings;
    }
    buckets_ = shape.buckets;
    stringsSeen_ = shape.strings;
    for (std::size_t i = 0; i < pending_; ++i) {
        interp::ChainLoad chain;
        if (interp::chainOfBlock(L, blocks_[i].at, blocks_[i].size, chain)) {
            heaviest_.strings = std::max(heaviest_.strings, chain.strings);
            heaviest_.mostOfOneLength = std::max(heaviest_.mostOfOneLength, chain.mostOfOneLength);
        }
    }
    pending_ = 0;
    return 0;
}

double StringTableLoad::internWork(std::size_t length, std::size_t count) const {
    const double n = static_cast<double>(count);
    return n * ((heaviest_.strings + n) / kChainStringsPerUnit +
                static_cast<double>(length) * (1 + heaviest_.mostOfOneLength + n) / kCopiedBytesPerUnit);
}

double StringTableLoad::internWorkOfEach(std::size_t count, std::size_t bytes) const {
    constexpr double kUnitsPerChainString = 1 / kChainStringsPerUnit, kUnitsPerCopiedByte = 1 / kCopiedBytesPerUnit;
    return static_cast<double>(count) * (heaviest_.strings + 1) * kUnitsPerChainString +
           static_cast<double>(bytes) * (heaviest_.mostOfOneLength + 2) * kUnitsPerCopiedByte;
}

double StringTableLoad::bufferWork(std::size_t bytes) const {
    const double size = static_cast<double>(bytes);
    const double pieces = std::max(1.0, std::ceil(size / kBufferPiece));
    // Each byte is copied into the buffer, then once into each longer string it is joined into (a level of a
    // binary counter), and each of those strings is compared with the strings of its length in its chain.
    const double levels = 1 + std::log2(pieces);
    const double made = 2 * pieces;
    return made * (heaviest_.strings + made) / kChainStringsPerUnit +
           size * levels * (1 + heaviest_.mostOfOneLength) / kCopiedBytesPerUnit;
}

double StringTableLoad::piecesWork(std::size_t bytes, std::uint32_t mostOfOneLengthBefore) const {
    if (heaviest_.mostOfOneLength <= mostOfOneLengthBefore)
        return 0;
    return static_cast<double>(bytes) * (heaviest_.mostOfOneLength - mostOfOneLengthBefore) / kCopiedBytesPerUnit;
}

}  // namespace lu::sandbox
