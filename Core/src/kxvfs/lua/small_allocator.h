// LuaSmallAllocator: serves blocks of up to 128 bytes from pages of equal-sized blocks, one page list per size
// class (requests of up to 4, 8, ... 128 bytes); larger blocks, the pages themselves and the page index come from a
// fallback with the lua_Alloc shape. Blocks are as aligned as Lua's objects need: a class's block is its request
// size rounded up to kAlignment, so two neighbouring classes share a block size (each keeps its own pages).
// Follows the lua_Alloc contract: shrinking never fails (the old block is kept when no new one can be had); a size
// change always moves the block.
// One allocator belongs to one Lua state and is used by its thread only; it takes no lock.
// A page is returned to the fallback as soon as its last used block is released; destroy() returns only the
// index and the allocator itself, so release every block first.
#pragma once

#include <cstddef>
#include <cstdint>

#include <lua.hpp>

struct LuaSmallPage {
    std::uint16_t free_blocks;
    std::uint16_t block_count;  // a multiple of 64
    std::uint16_t block_size;   // a multiple of kAlignment
    std::uint16_t bitmap_words;
    LuaSmallPage* previous;
    LuaSmallPage* next;
    // After these fields: bitmap_words 32-bit words (bit set = block free), then the blocks.

    std::uint32_t* bitmap() { return reinterpret_cast<std::uint32_t*>(this + 1); }
    unsigned char* blocks() { return reinterpret_cast<unsigned char*>(bitmap() + bitmap_words); }
};

struct LuaSmallAllocator {
    static constexpr std::size_t kClasses = 32;
    static constexpr std::size_t kLargest = 128;
    static constexpr std::uint16_t kFirstPageBlocks = 64;
    static constexpr std::uint16_t kMostPageBlocks = 2048;

    // Null fallback: free / realloc. Null when the allocator object itself cannot be had.
    static LuaSmallAllocator* create(lua_Alloc fallback, void* fallback_ud);
    static void* allocate(LuaSmallAllocator* a, std::size_t n);
    static void release(LuaSmallAllocator* a, void* block, std::size_t old_size);
    static void* reallocate(LuaSmallAllocator* a, void* block, std::size_t old_size, std::size_t new_size);
    static void destroy(LuaSmallAllocator* a);

    // Lua's objects hold doubles and pointers; the page layout puts the first block on this boundary too.
    static constexpr std::size_t kAlignment = alignof(double) > alignof(void*) ? alignof(double) : alignof(void*);

    static std::size_t size_class(std::size_t n) { return (n - 1) / 4; }
    static std::size_t block_size_of(std::size_t cls) {
        return (4 * (cls + 1) + kAlignment - 1) / kAlignment * kAlignment;
    }

    LuaSmallPage* current_page[kClasses];
    LuaSmallPage* page_list[kClasses];  // newest first
    LuaSmallPage** page_index;          // every page, by ascending address
    std::uint64_t page_count;
    std::uint64_t index_capacity;
    lua_Alloc fallback;
    void* fallback_ud;
};
