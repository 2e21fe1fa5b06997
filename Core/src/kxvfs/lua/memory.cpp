/*
 * Routes each allocation request of a Lua state. kx_lua_alloc passes the request to the state's
 * small-block allocator, or to kx_lua_core_alloc when the record has none, and keeps the state's
 * current and peak byte counts and the seconds spent allocating. kx_lua_core_alloc maps the
 * lua_Alloc calls onto counted free, malloc and realloc against the core statistics record.
 */
#include "kxvfs/lua/memory.h"

#include "kx/clock.h"
#include "kxvfs/lua/alloc_stats.h"
#include "kxvfs/lua/small_allocator.h"
#include "kxvfs/lua/state_stats.h"

void* kx_lua_core_alloc(void*, void* block, size_t, size_t new_size) {
    kx::AllocStats* stats = &kx::core_alloc_stats();
    if (new_size == 0) {
        if (block)
            kx_counted_free(stats, block);
        return nullptr;
    }
    if (!block)
        return kx_counted_malloc(stats, new_size);
    return kx_counted_realloc(stats, block, new_size);
}

void* kx_lua_alloc(void* ud, void* block, size_t old_size, size_t new_size) {
    auto* stats = static_cast<LuaStateStats*>(ud);
    std::int64_t t0 = kx_clock_ticks();
    void* result = nullptr;
    if (new_size != 0) {
        result = stats->small_allocator
                     ? LuaSmallAllocator::reallocate(stats->small_allocator, block, old_size, new_size)
                     : kx_lua_core_alloc(nullptr, block, old_size, new_size);
        // A failed request leaves the state holding its old block, so only a success changes the count.
        if (result) {
            stats->current_bytes += new_size - old_size;
            if (stats->current_bytes > stats->peak_bytes)
                stats->peak_bytes = stats->current_bytes;
        }
    } else {
        // A free never fails, so the whole old size always leaves the count.
        if (stats->small_allocator)
            LuaSmallAllocator::reallocate(stats->small_allocator, block, old_size, 0);
        else
            kx_lua_core_alloc(nullptr, block, old_size, 0);
        stats->current_bytes -= old_size;
    }
    // Seconds spent in the allocator add up for every request, frees and failed requests included.
    stats->allocation_time += static_cast<double>(kx_clock_ticks() - t0) / static_cast<double>(kx_clock_frequency());
    return result;
}
