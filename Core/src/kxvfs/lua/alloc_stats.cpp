#include "kxvfs/lua/alloc_stats.h"

#include <cstdlib>

#include "kx/memory.h"
#include "win32/crt_heap.h"

namespace kx {

AllocStats& core_alloc_stats() {
    // Never destroyed: states closed by static destructors still return their memory through it.
    static AllocStats* stats = new AllocStats("KXCORESTATIC");
    return *stats;
}

}  // namespace kx

namespace {
// Made at start-up, with the other static records of the core.
[[maybe_unused]] kx::AllocStats& core_stats_at_startup = kx::core_alloc_stats();
}  // namespace

// Bytes are the heap's own block sizes, so that a block is subtracted on release exactly as it was added.
void* kx_counted_malloc(kx::AllocStats* stats, std::size_t size) {
    void* block = kx_malloc(size);
    if (block) {
        stats->count.fetch_add(1, std::memory_order_relaxed);
        stats->bytes.fetch_add(static_cast<std::int64_t>(_msize(block)), std::memory_order_relaxed);
    }
    return block;
}

void* kx_counted_realloc(kx::AllocStats* stats, void* block, std::size_t size) {
    auto old_size = static_cast<std::int64_t>(_msize(block));
    void* moved = kx_realloc(block, size);
    if (moved)
        stats->bytes.fetch_add(static_cast<std::int64_t>(_msize(moved)) - old_size, std::memory_order_relaxed);
    return moved;
}

void kx_counted_free(kx::AllocStats* stats, void* block) {
    stats->count.fetch_sub(1, std::memory_order_relaxed);
    stats->bytes.fetch_sub(static_cast<std::int64_t>(_msize(block)), std::memory_order_relaxed);
    std::free(block);
}
