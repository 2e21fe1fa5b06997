/*
 * Implements the small-block allocator: each page holds a bitmap of free blocks and sits both in
 * its size class's list and in one array of all pages sorted by address. allocate tries the
 * class's current page, then the first listed page with a free block, then a new page, and claims
 * the lowest free bit; requests over kLargest, or ones no page can serve, go to the fallback.
 * release finds a block's page by binary search over that array, sends blocks outside every page
 * to the fallback, and frees a page outright when its last used block comes back.
 */
#include "kxvfs/lua/small_allocator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t kPageHeader = sizeof(LuaSmallPage);
static_assert(kPageHeader == 24);

void* heap_alloc(void*, void* block, size_t, size_t new_size) {
    if (new_size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, new_size);
}

void* fallback_alloc(LuaSmallAllocator* a, std::size_t n) { return a->fallback(a->fallback_ud, nullptr, 0, n); }

void fallback_free(LuaSmallAllocator* a, void* block, std::size_t size) {
    a->fallback(a->fallback_ud, block, size, 0);
}

std::size_t page_bytes(const LuaSmallPage* page) {
    return std::size_t{page->block_size} * page->block_count + kPageHeader + 4u * page->bitmap_words;
}

// First index entry whose page is not below the address.
std::uint64_t lower_bound(const LuaSmallAllocator* a, const void* address) {
    auto* end = a->page_index + a->page_count;
    auto* found = std::lower_bound(a->page_index, end, address, [](const LuaSmallPage* page, const void* p) {
        return reinterpret_cast<std::uintptr_t>(page) < reinterpret_cast<std::uintptr_t>(p);
    });
    return static_cast<std::uint64_t>(found - a->page_index);
}

LuaSmallPage* make_page(LuaSmallAllocator* a, std::size_t cls, std::size_t blocks) {
    // An even number of bitmap words puts the first block on an 8-byte boundary behind the 24-byte header.
    std::size_t count = (blocks + 63) / 64 * 64;
    std::size_t size = LuaSmallAllocator::block_size_of(cls);
    std::size_t words = count / 32;
    auto* page = static_cast<LuaSmallPage*>(fallback_alloc(a, size * count + kPageHeader + 4 + 4 * words));
    if (!page)
        return nullptr;
    page->free_blocks = page->block_count = static_cast<std::uint16_t>(count);
    page->block_size = static_cast<std::uint16_t>(size);
    page->bitmap_words = static_cast<std::uint16_t>(words);
    page->previous = page->next = nullptr;
    std::memset(page->bitmap(), 0xFF, 4 * words);

    if (a->page_count == a->index_capacity) {
        std::uint64_t capacity = a->index_capacity + a->index_capacity / 2 + 16;
        auto* grown = static_cast<LuaSmallPage**>(a->fallback(a->fallback_ud, a->page_index,
                                                              a->index_capacity * sizeof(LuaSmallPage*),
                                                              capacity * sizeof(LuaSmallPage*)));
        if (!grown) {
            // If the index cannot grow, the new page is freed at once, so a failure leaves the
            // allocator as it was.
            fallback_free(a, page, page_bytes(page));
            return nullptr;
        }
        a->page_index = grown;
        a->index_capacity = capacity;
    }
    // Inserting at the lower bound keeps page_index sorted by address, which the binary search in
    // release relies on.
    std::uint64_t at = lower_bound(a, page);
    std::memmove(a->page_index + at + 1, a->page_index + at, (a->page_count - at) * sizeof(LuaSmallPage*));
    a->page_index[at] = page;
    ++a->page_count;

    page->next = a->page_list[cls];
    if (page->next)
        page->next->previous = page;
    a->page_list[cls] = page;
    return page;
}

void retire_page(LuaSmallAllocator* a, std::uint64_t at, LuaSmallPage* page) {
    std::memmove(a->page_index + at, a->page_index + at + 1, (a->page_count - at - 1) * sizeof(LuaSmallPage*));
    --a->page_count;
    // The page belongs to one of the classes whose blocks have its size.
    for (std::size_t cls = LuaSmallAllocator::size_class(page->block_size - LuaSmallAllocator::kAlignment + 1);
         cls <= LuaSmallAllocator::size_class(page->block_size); ++cls) {
        // With kAlignment 8 and block size 16, the loop visits classes 2 and 3 (requests of 9 to
        // 12 and 13 to 16 bytes), the two classes whose blocks round up to 16.
        if (a->page_list[cls] == page)
            a->page_list[cls] = page->next;
        if (a->current_page[cls] == page)
            a->current_page[cls] = nullptr;
    }
    if (page->previous)
        page->previous->next = page->next;
    if (page->next)
        page->next->previous = page->previous;
    fallback_free(a, page, page_bytes(page));
}

}  // namespace

LuaSmallAllocator* LuaSmallAllocator::create(lua_Alloc fallback, void* fallback_ud) {
    if (!fallback)
        fallback = heap_alloc;
    void* memory = fallback(fallback_ud, nullptr, 0, sizeof(LuaSmallAllocator));
    if (!memory)
        return nullptr;
    auto* a = new (memory) LuaSmallAllocator{};
    a->fallback = fallback;
    a->fallback_ud = fallback_ud;
    return a;
}

void* LuaSmallAllocator::allocate(LuaSmallAllocator* a, std::size_t n) {
    // n must be at least 1 here; reallocate only calls this with a nonzero size.
    if (n > kLargest)
        return fallback_alloc(a, n);
    std::size_t cls = size_class(n);
    LuaSmallPage* page = a->current_page[cls];
    if (!page || page->free_blocks == 0) {
        page = a->page_list[cls];
        while (page && page->free_blocks == 0)
            page = page->next;
        if (!page) {
            LuaSmallPage* head = a->page_list[cls];
            // Each new page doubles the newest page's block count up to kMostPageBlocks: 64, 128,
            // 256 and so on to 2048.
            std::size_t blocks = head ? std::min<std::size_t>(2u * head->block_count, kMostPageBlocks) : kFirstPageBlocks;
            page = make_page(a, cls, blocks);
        }
        a->current_page[cls] = page;
        // When no page can be made, the request is served by the fallback; release later tells
        // such a block apart by its address.
        if (!page)
            return fallback_alloc(a, n);
    }
    for (std::uint16_t w = 0; w < page->bitmap_words; ++w) {
        std::uint32_t word = page->bitmap()[w];
        if (word == 0)
            continue;
        // The lowest set bit is the first free block, and word & (word - 1) clears it; e.g. word
        // 0b1000 gives bit 3, so block 32w+3 is handed out.
        unsigned bit = static_cast<unsigned>(__builtin_ctz(word));
        page->bitmap()[w] = word & (word - 1);
        --page->free_blocks;
        return page->blocks() + (32u * w + bit) * page->block_size;
    }
    return nullptr;  // unreachable: free_blocks said a bit is set
}

void LuaSmallAllocator::release(LuaSmallAllocator* a, void* block, std::size_t old_size) {
    if (old_size > kLargest || a->page_count == 0) {
        fallback_free(a, block, old_size);
        return;
    }
    // The page just before the first one at or above the block is the only one that can contain
    // it; when at is 0, the range check below decides.
    std::uint64_t at = lower_bound(a, block);
    if (at > 0)
        --at;
    LuaSmallPage* page = a->page_index[at];
    auto* p = static_cast<unsigned char*>(block);
    unsigned char* first = page->blocks();
    // A block outside that page's blocks came from the fallback, including small ones served there
    // because no page could be made.
    if (p < first || p >= first + std::size_t{page->block_size} * page->block_count) {
        fallback_free(a, block, old_size);
        return;
    }
    // When this is the last used block, the whole page goes back to the fallback instead of having
    // its bit set.
    if (page->free_blocks + 1 == page->block_count) {
        retire_page(a, at, page);
        return;
    }
    std::size_t i = static_cast<std::size_t>(p - first) / page->block_size;
    page->bitmap()[i / 32] |= std::uint32_t{1} << (i % 32);
    ++page->free_blocks;
}

void* LuaSmallAllocator::reallocate(LuaSmallAllocator* a, void* block, std::size_t old_size, std::size_t new_size) {
    if (new_size == 0) {
        if (block)
            release(a, block, old_size);
        return nullptr;
    }
    if (!block)
        return allocate(a, new_size);
    if (new_size == old_size)
        return block;
    void* moved = allocate(a, new_size);
    if (!moved)
        return new_size > old_size ? nullptr : block;
    std::memcpy(moved, block, std::min(old_size, new_size));
    release(a, block, old_size);
    return moved;
}

void LuaSmallAllocator::destroy(LuaSmallAllocator* a) {
    // The fallback and its data are read first, because the last call frees the object that holds
    // them.
    lua_Alloc fallback = a->fallback;
    void* ud = a->fallback_ud;
    if (a->page_index)
        fallback(ud, a->page_index, a->index_capacity * sizeof(LuaSmallPage*), 0);
    a->~LuaSmallAllocator();
    fallback(ud, a, sizeof(LuaSmallAllocator), 0);
}
