/*
 * Tests for the memory accounting of Lua states. For each state the layer keeps a record that
 * `kx_lua_state_stats` reads: current and peak bytes, allocation time and a small-block allocator
 * with pages. When a state closes, its figures are added to `kx_lua_closed_totals`. The layer's
 * own heap blocks are counted in `core_alloc_stats`, and the tests check that closing returns them
 * all. `kx_counted_*` is the counting heap underneath, tested directly with a fresh counter.
 */
#include <gtest/gtest.h>

#include <string>

#include "kxvfs/lua/alloc_stats.h"
#include "kxvfs/lua/small_allocator.h"
#include "kxvfs/lua/state.h"

namespace {

// What Lua itself believes the state holds.
std::uint64_t lua_bytes(lua_State* L) {
    // `LUA_GCCOUNT` gives whole kilobytes and `LUA_GCCOUNTB` the remaining bytes. For example, 5
    // and 300 give 5 × 1024 + 300 = 5420 bytes.
    return static_cast<std::uint64_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + static_cast<std::uint64_t>(lua_gc(L, LUA_GCCOUNTB, 0));
}

struct Snapshot {
    std::uint64_t current_bytes, peak_bytes;
    double allocation_time;
    LuaSmallAllocator* small_allocator;
};

Snapshot stats_of(lua_State* L) {
    LuaStateStats s;
    EXPECT_TRUE(kx_lua_state_stats(L, s));
    return {s.current_bytes, s.peak_bytes, s.allocation_time, s.small_allocator};
}

// The workload allocates tables, strings and closures and frees half the tables with a garbage
// collection step. The globals `big` and `keep` hold live data after the chunk returns.
const char* const kWorkload = R"(
    local t = {}
    for i = 1, 3000 do
      t[i] = { name = "item" .. i, value = i * 1.5, tag = string.rep("x", i % 200) }
    end
    local closures = {}
    for i = 1, 500 do
      local n = i
      closures[i] = function() n = n + 1; return n end
    end
    for i = 1, 3000, 2 do t[i] = nil end
    collectgarbage("step", 50)
    local s = {}
    for i = 1, 2000 do s[#s + 1] = tostring(i) end
    big = table.concat(s, ",")
    keep = t
)";

TEST(LuaMemory, StateStatisticsFollowLuasOwnCountExactly) {
    kx::AllocStats& core = kx::core_alloc_stats();
    const std::int64_t core_count = core.count.load();
    const std::int64_t core_bytes = core.bytes.load();
    const kx::LuaClosedTotals totals = kx_lua_closed_totals();

    lua_State* L = kx_lua_newstate("memory");
    luaL_openlibs(L);
    EXPECT_EQ(stats_of(L).current_bytes, lua_bytes(L));
    // Creating the state took blocks from the layer's own counted heap.
    EXPECT_GT(core.count.load(), core_count);

    std::uint64_t highest = 0;
    // Three rounds, with a full collection after each. The count must match Lua's figure both
    // while the data is live and after it is freed.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(luaL_dostring(L, kWorkload), 0) << lua_tostring(L, -1);
        Snapshot s = stats_of(L);
        EXPECT_EQ(s.current_bytes, lua_bytes(L));
        EXPECT_GE(s.peak_bytes, s.current_bytes);
        highest = std::max(highest, s.peak_bytes);
        lua_gc(L, LUA_GCCOLLECT, 0);
        EXPECT_EQ(stats_of(L).current_bytes, lua_bytes(L));
    }
    Snapshot s = stats_of(L);
    EXPECT_GT(s.allocation_time, 0.0);
    // The peak never falls, so it is at least the highest peak seen in any round.
    EXPECT_GE(s.peak_bytes, highest);
    EXPECT_GT(s.small_allocator->page_count, 0u);
    const std::uint64_t peak = s.peak_bytes;

    kx_lua_close(L);
    LuaStateStats gone;
    // After `kx_lua_close` the state's record is gone, so the lookup fails.
    EXPECT_FALSE(kx_lua_state_stats(L, gone));
    kx::LuaClosedTotals after = kx_lua_closed_totals();
    EXPECT_EQ(after.closed_states, totals.closed_states + 1);
    EXPECT_EQ(after.current_bytes, totals.current_bytes);  // a closed state holds nothing
    // The closed totals grow by one state and by that state's peak, but not by any current bytes.
    EXPECT_EQ(after.peak_bytes, totals.peak_bytes + peak);
    // Every page, the allocator and the record went back to the heap.
    EXPECT_EQ(core.count.load(), core_count);
    EXPECT_EQ(core.bytes.load(), core_bytes);
}

TEST(LuaMemory, ClosedStateLeavesItsAllocatorWithoutPages) {
    lua_State* L = kx_lua_newstate("closed elsewhere");
    luaL_openlibs(L);
    ASSERT_EQ(luaL_dostring(L, kWorkload), 0);
    // After a plain `lua_close` the record still answers. It shows zero bytes and an allocator
    // with every page list empty.
    lua_close(L);  // not through this layer: the record stays behind for inspection
    Snapshot s = stats_of(L);
    EXPECT_EQ(s.current_bytes, 0u);
    EXPECT_EQ(s.small_allocator->page_count, 0u);
    for (size_t c = 0; c < LuaSmallAllocator::kClasses; ++c)
        EXPECT_EQ(s.small_allocator->page_list[c], nullptr);
}

TEST(LuaMemory, CountedHeapCountsBlocksAndTheirHeapSizes) {
    kx::AllocStats stats("test");
    void* a = kx_counted_malloc(&stats, 100);
    void* b = kx_counted_malloc(&stats, 1000);
    EXPECT_EQ(stats.count.load(), 2);
    // The counted sizes are the heap's block sizes, so they can exceed the 1100 bytes asked for.
    EXPECT_GE(stats.bytes.load(), 1100);
    b = kx_counted_realloc(&stats, b, 10);
    // Shrinking the block keeps the count at two but lowers the bytes.
    EXPECT_EQ(stats.count.load(), 2);
    EXPECT_GE(stats.bytes.load(), 110);
    EXPECT_LT(stats.bytes.load(), 1100);
    kx_counted_free(&stats, a);
    kx_counted_free(&stats, b);
    // Freeing both blocks brings the counter back to zero blocks and zero bytes.
    EXPECT_EQ(stats.count.load(), 0);
    EXPECT_EQ(stats.bytes.load(), 0);
}

}  // namespace
