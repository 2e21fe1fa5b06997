/*
 * Provides the C runtime's aligned allocation on top of malloc. Each block is over-allocated, its
 * address is rounded up to the alignment, and a Header just below it records the malloc pointer
 * and the requested size. _aligned_realloc and _aligned_free read that header, so they accept only
 * blocks that came from these functions.
 */
#include "win32/aligned_memory.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Kept right in front of every aligned block.
struct Header {
    void* base;
    std::size_t size;
};

Header* header_of(void* block) {
    return reinterpret_cast<Header*>(static_cast<char*>(block) - sizeof(Header));
}

}  // namespace

extern "C" void* _aligned_malloc(std::size_t size, std::size_t alignment) {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
        errno = EINVAL;
        return nullptr;
    }
    // Raising small alignments keeps the Header in front of the block properly aligned.
    if (alignment < alignof(Header))
        alignment = alignof(Header);
    // Rejects sizes where adding the header and alignment slack would wrap around.
    if (size > SIZE_MAX - sizeof(Header) - alignment) {
        errno = ENOMEM;
        return nullptr;
    }
    void* base = std::malloc(size + sizeof(Header) + alignment);
    if (!base)
        return nullptr;
    auto start = reinterpret_cast<std::uintptr_t>(base) + sizeof(Header);
    // With base 0x1000, a 16-byte Header and alignment 64, start is 0x1010 and the block is
    // 0x1040; rounding up adds at most alignment - 1, so the block and its Header always fit in
    // the allocation.
    void* block = reinterpret_cast<void*>((start + alignment - 1) & ~(std::uintptr_t{alignment} - 1));
    *header_of(block) = {base, size};
    return block;
}

extern "C" void* _aligned_realloc(void* block, std::size_t size, std::size_t alignment) {
    if (!block)
        return _aligned_malloc(size, alignment);
    // A size of 0 frees the block and returns null.
    if (size == 0) {
        _aligned_free(block);
        return nullptr;
    }
    // The block always moves; the smaller of the old and new sizes is copied, and if allocation
    // fails the old block is left as it was.
    void* grown = _aligned_malloc(size, alignment);
    if (!grown)
        return nullptr;
    std::size_t old_size = header_of(block)->size;
    std::memcpy(grown, block, old_size < size ? old_size : size);
    _aligned_free(block);
    return grown;
}

extern "C" void _aligned_free(void* block) {
    if (block)
        std::free(header_of(block)->base);
}
