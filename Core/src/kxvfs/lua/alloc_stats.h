// Counted heap allocation: a statistics record per allocator name, kept with atomic counters, over the C heap.
// Any thread may allocate and free through the same record. Blocks are released with kx_counted_free only.
// A failed allocation is reported to kx_out_of_memory ("kx_malloc" / "kx_realloc" and the size) and answered
// with null; the counters then stay as they were.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kx {

struct AllocStats {
    explicit AllocStats(const char* name) : name(name) {}
    AllocStats(const AllocStats&) = delete;
    AllocStats& operator=(const AllocStats&) = delete;

    const char* name;                   // not owned
    std::atomic<std::int64_t> count{0};  // blocks allocated minus blocks freed
    std::atomic<std::int64_t> bytes{0};  // heap bytes held
};

// The record "KXCORESTATIC", which serves the memory of every Lua state. Lives for the whole process.
AllocStats& core_alloc_stats();

}  // namespace kx

void* kx_counted_malloc(kx::AllocStats* stats, std::size_t size);
// On failure the old block stays valid and counted.
void* kx_counted_realloc(kx::AllocStats* stats, void* block, std::size_t size);
void kx_counted_free(kx::AllocStats* stats, void* block);
