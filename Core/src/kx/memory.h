// Allocation through one out-of-memory handler.
// kx_malloc / kx_realloc report a failed allocation to kx_out_of_memory and then return null; blocks are
// released with free(). kx::allocator throws std::bad_alloc after the report: a container cannot go on
// without its block. The handler may be entered from any thread and never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

// The first report of the process is an ALERT, every later one an ERROR line of the log.
void kx_out_of_memory(const char* site, std::int64_t size) noexcept;
// Tests only: the next report counts as the first of the process again.
void kx_out_of_memory_rearm() noexcept;

inline void* kx_malloc(std::size_t size) noexcept {
    void* block = std::malloc(size);
    if (!block)
        kx_out_of_memory("kx_malloc", static_cast<std::int64_t>(size));
    return block;
}

// On failure the old block stays valid, as with realloc.
inline void* kx_realloc(void* block, std::size_t size) noexcept {
    void* grown = std::realloc(block, size);
    if (!grown)
        kx_out_of_memory("kx_realloc", static_cast<std::int64_t>(size));
    return grown;
}

namespace kx {

template <class T>
struct allocator {
    using value_type = T;

    allocator() noexcept = default;
    template <class U>
    allocator(const allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        void* block = kx_malloc(n * sizeof(T));
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }

    template <class U>
    friend bool operator==(const allocator&, const allocator<U>&) noexcept {
        return true;
    }
};

}  // namespace kx
