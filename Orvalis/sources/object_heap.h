// model::object_heap: the memory model objects (nodes, properties) are made in, apart from the bulk arrays they
// own. Blocks of up to kLargestPooled bytes come from one kx::ObjectPool per 16-byte size class; larger ones, and
// every block in an AddressSanitizer build (which must see each object's own lifetime), from the global heap.
// Any thread may allocate and release. The pools only grow and live until the process ends.
#pragma once

#include <cstddef>

namespace model::object_heap {

inline constexpr std::size_t kAlignment = 16;
inline constexpr std::size_t kLargestPooled = 512;

// Throws std::bad_alloc when no memory is left.
void* allocate(std::size_t size);
// size: the one the block was allocated with.
void release(void* block, std::size_t size) noexcept;

}  // namespace model::object_heap
