#include "whole_collections.h"

#include <algorithm>

namespace lu::sandbox {
namespace {

constexpr std::int64_t kLeastGrowth = 1 << 20;

// Registry key of the heap's size after the last whole collection.
const char kCollectedHeapKey[] = "lu.sandbox.collected_heap";

std::int64_t heapBytes(lua_State* L) {
    return std::int64_t{lua_gc(L, LUA_GCCOUNT, 0)} * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
}

// The heap's size after the last whole collection, kept in the registry.
std::int64_t collectedHeap(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kCollectedHeapKey);
    const auto collected = static_cast<std::int64_t>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return collected;
}

std::int64_t noteCollectedHeap(lua_State* L) {
    const std::int64_t heap = heapBytes(L);
    lua_pushnumber(L, static_cast<lua_Number>(heap));
    lua_setfield(L, LUA_REGISTRYINDEX, kCollectedHeapKey);
    return std::max(kLeastGrowth, heap);
}

}  // namespace

void stopIncrementalCollector(lua_State* L) {
    lua_gc(L, LUA_GCSTOP, 0);
    noteCollectedHeap(L);
}

std::int64_t collectWhole(lua_State* L) {
    // A whole collection sets the incremental collector's next threshold: it is stopped again at once.
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCSTOP, 0);
    return noteCollectedHeap(L);
}

std::int64_t growthBeforeCollection(lua_State* L) {
    const std::int64_t collected = collectedHeap(L);
    return std::max(kLeastGrowth, collected) - (heapBytes(L) - collected);
}

void collectWhenGrown(lua_State* L) {
    if (growthBeforeCollection(L) <= 0)
        collectWhole(L);
}

}  // namespace lu::sandbox
