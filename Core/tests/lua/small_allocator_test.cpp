/*
 * Checks a small-block allocator that serves requests of up to 128 bytes from pages kept per size
 * class, and sends larger requests and the pages themselves to a realloc-style fallback. The
 * Fallback records every request and every block it still holds, so each test can tell which path
 * a request took and what came back. The fixture creates the allocator in SetUp and destroys it in
 * TearDown, where the fallback must then hold nothing. The tests read the allocator's internals
 * directly: the per-class page_list and current_page, page_count, and the sorted page_index.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "kxvfs/lua/small_allocator.h"

namespace {

// A fallback that counts what it hands out and can be told to refuse requests from a size on.
struct Fallback {
    // Holds every block now out. An entry is erased on free and before a realloc, and is re-added
    // under the address realloc returns.
    std::map<void*, size_t> live;  // block -> requested size
    // Records each nonzero request in order, refused ones included.
    std::vector<size_t> requests;
    // Any request of at least this many bytes is refused with null. SIZE_MAX means nothing is
    // refused.
    size_t refuse_from = SIZE_MAX;

    // Uses the Lua allocator signature (ud, block, old size, new size) and ignores the old size. A
    // new size of 0 frees and returns null; any other size reallocates.
    static void* call(void* ud, void* block, size_t, size_t new_size) {
        auto* self = static_cast<Fallback*>(ud);
        if (new_size == 0) {
            if (block) {
                EXPECT_EQ(self->live.erase(block), 1u) << "freed a block the fallback never gave";
                std::free(block);
            }
            return nullptr;
        }
        self->requests.push_back(new_size);
        // The request is recorded before it is refused. A refused block stays in live untouched,
        // as with a failed realloc.
        if (new_size >= self->refuse_from)
            return nullptr;
        // The entry is dropped first because realloc may move the block; the result is recorded
        // under its own address below.
        if (block)
            self->live.erase(block);
        void* result = std::realloc(block, new_size);
        self->live[result] = new_size;
        return result;
    }
};

class SmallAllocatorTest : public ::testing::Test {
protected:
    void SetUp() override { a = LuaSmallAllocator::create(Fallback::call, &fallback); }
    void TearDown() override {
        LuaSmallAllocator::destroy(a);
        EXPECT_TRUE(fallback.live.empty()) << fallback.live.size() << " blocks not returned";
    }
    // Counts the pages linked into one class by following next.
    size_t pages_of(size_t cls) {
        size_t n = 0;
        for (LuaSmallPage* p = a->page_list[cls]; p; p = p->next)
            ++n;
        return n;
    }
    Fallback fallback;
    LuaSmallAllocator* a = nullptr;
};

TEST_F(SmallAllocatorTest, RequestsGoToTheirSizeClassOrTheFallback) {
    struct Case {
        size_t n;
        int cls;  // -1: the fallback
        int block_size;
    };
    // In these cases the class is (n - 1) / 4, and the block size is 4 * (class + 1) rounded up to
    // a multiple of 8. For example, 20 bytes gives class 4 and 20 rounds to 24; 5 bytes gives
    // class 1 with 8-byte blocks. 129 is past the last class and goes to the fallback.
    for (Case c : {Case{1, 0, 8}, Case{4, 0, 8}, Case{5, 1, 8}, Case{9, 2, 16}, Case{20, 4, 24}, Case{127, 31, 128},
                   Case{128, 31, 128}, Case{129, -1, 0}}) {
        SCOPED_TRACE(c.n);
        fallback.requests.clear();
        void* block = LuaSmallAllocator::allocate(a, c.n);
        ASSERT_NE(block, nullptr);
        if (c.cls < 0) {
            EXPECT_EQ(fallback.requests, std::vector<size_t>{c.n});
            EXPECT_EQ(a->page_count, 0u);
        } else {
            LuaSmallPage* page = a->page_list[c.cls];
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->block_size, c.block_size);
            EXPECT_EQ(page->block_count, 64);
            EXPECT_EQ(page->bitmap_words, 2);
            // A fresh page has 64 blocks with one bit each in two words, and the first allocation
            // leaves 63 free.
            EXPECT_EQ(page->free_blocks, 63);
            // Page request: blocks + 24-byte header + bitmap + 4 spare bytes.
            EXPECT_EQ(fallback.requests.front(), 64u * page->block_size + 28 + 8);
            // The first block sits straight after the 24-byte header and the 8-byte bitmap.
            EXPECT_EQ(static_cast<unsigned char*>(block), reinterpret_cast<unsigned char*>(page) + 24 + 8);
            void* second = LuaSmallAllocator::allocate(a, c.n);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second) % 8, 0u) << "Lua keeps pointers and doubles here";
            LuaSmallAllocator::release(a, second, c.n);
        }
        LuaSmallAllocator::release(a, block, c.n);
        // Releasing the last block of a page hands the page back, so no page is left. In the
        // fallback case no page was ever made.
        EXPECT_EQ(a->page_count, 0u);
    }
}

// Classes 0 and 1 both round to 8-byte blocks, yet each keeps its own page list.
TEST_F(SmallAllocatorTest, NeighbouringClassesShareABlockSizeButNotTheirPages) {
    void* in_class_0 = LuaSmallAllocator::allocate(a, 3);
    void* in_class_1 = LuaSmallAllocator::allocate(a, 7);
    ASSERT_NE(a->page_list[0], nullptr);
    ASSERT_NE(a->page_list[1], nullptr);
    EXPECT_NE(a->page_list[0], a->page_list[1]);
    EXPECT_EQ(a->page_list[0]->block_size, a->page_list[1]->block_size);

    LuaSmallPage* kept = a->page_list[0];
    // Freeing the only class-1 block returns that page and clears the class's current page, and
    // class 0 is left alone.
    LuaSmallAllocator::release(a, in_class_1, 7);
    EXPECT_EQ(a->page_list[1], nullptr);
    EXPECT_EQ(a->current_page[1], nullptr);
    EXPECT_EQ(a->page_list[0], kept);
    EXPECT_EQ(a->current_page[0], kept);

    // 8 bytes is class 1, so it gets a new page rather than a block from class 0's page.
    in_class_1 = LuaSmallAllocator::allocate(a, 8);
    EXPECT_NE(a->page_list[1], kept);
    LuaSmallAllocator::release(a, in_class_0, 3);
    EXPECT_EQ(a->page_list[0], nullptr);
    EXPECT_NE(a->page_list[1], nullptr);
    LuaSmallAllocator::release(a, in_class_1, 8);
    EXPECT_EQ(a->page_count, 0u);
}

// The 65th 8-byte block does not fit the first 64-block page, so a 128-block page is made and
// linked in front of it.
TEST_F(SmallAllocatorTest, PagesGrowGeometricallyAndAnEmptiedPageIsReturned) {
    std::vector<void*> first;
    for (int i = 0; i < 64; ++i)
        first.push_back(LuaSmallAllocator::allocate(a, 8));
    EXPECT_EQ(pages_of(1), 1u);
    void* in_second = LuaSmallAllocator::allocate(a, 8);
    ASSERT_EQ(pages_of(1), 2u);
    LuaSmallPage* second = a->page_list[1];
    EXPECT_EQ(second->block_count, 128);
    EXPECT_EQ(second->next->block_count, 64);
    EXPECT_EQ(second->next->previous, second);
    LuaSmallPage* first_page = second->next;

    // Freeing all 64 blocks of the first page returns exactly that page to the fallback and
    // unlinks it, leaving the second page alone in the list.
    size_t live_before = fallback.live.size();
    for (void* block : first)
        LuaSmallAllocator::release(a, block, 8);
    EXPECT_EQ(fallback.live.size(), live_before - 1);
    EXPECT_EQ(fallback.live.count(first_page), 0u);
    EXPECT_EQ(a->page_count, 1u);
    EXPECT_EQ(a->page_list[1], second);
    EXPECT_EQ(second->next, nullptr);
    EXPECT_EQ(second->previous, nullptr);

    void* later = LuaSmallAllocator::allocate(a, 8);
    unsigned char* blocks = second->blocks();
    EXPECT_TRUE(later >= blocks && later < blocks + 128 * 8);
    // 128 blocks minus in_second and later leaves 126 free.
    EXPECT_EQ(second->free_blocks, 126);
    LuaSmallAllocator::release(a, later, 8);
    LuaSmallAllocator::release(a, in_second, 8);
    EXPECT_EQ(a->page_count, 0u);
    EXPECT_EQ(a->page_list[1], nullptr);
    EXPECT_EQ(a->current_page[1], nullptr);
}

// Allocates until a new page shows up at the head of class 0, then records its size. Seven pages
// hold 64, 128, ..., 2048 blocks, and the seventh stays at 2048.
TEST_F(SmallAllocatorTest, PageSizesDoubleUpTo2048Blocks) {
    std::vector<void*> blocks;
    std::vector<int> sizes;
    for (int pages = 0; pages < 7; ++pages) {
        size_t before = pages_of(0);
        while (pages_of(0) == before)
            blocks.push_back(LuaSmallAllocator::allocate(a, 3));
        sizes.push_back(a->page_list[0]->block_count);
    }
    EXPECT_EQ(sizes, (std::vector<int>{64, 128, 256, 512, 1024, 2048, 2048}));
    for (void* b : blocks)
        LuaSmallAllocator::release(a, b, 3);
    EXPECT_EQ(a->page_count, 0u);
}

TEST_F(SmallAllocatorTest, ReallocationMovesTheBlockAndCopiesTheSmallerSize) {
    auto* block = static_cast<unsigned char*>(LuaSmallAllocator::allocate(a, 24));
    for (int i = 0; i < 24; ++i)
        block[i] = static_cast<unsigned char>(i + 1);
    void* keep = LuaSmallAllocator::allocate(a, 24);  // keeps the page alive
    // 24 and 22 bytes are both class 5, yet a different block comes back. The 62 free blocks left
    // are 64 minus keep and moved, so the old block was released.
    auto* moved = static_cast<unsigned char*>(LuaSmallAllocator::reallocate(a, block, 24, 22));
    ASSERT_NE(moved, block);
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(moved[i], i + 1);
    EXPECT_EQ(a->page_list[5]->free_blocks, 62);
    // Reallocating to the same size returns the block unchanged.
    EXPECT_EQ(LuaSmallAllocator::reallocate(a, moved, 22, 22), moved);

    // Growing past 128 bytes moves the block to the fallback, and the first 22 bytes are copied
    // across.
    auto* large = static_cast<unsigned char*>(LuaSmallAllocator::reallocate(a, moved, 22, 300));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large[21], 22);
    EXPECT_EQ(fallback.live.count(large), 1u);
    // Shrinking to 2 bytes moves the block back into a class page and frees the fallback block.
    auto* small = static_cast<unsigned char*>(LuaSmallAllocator::reallocate(a, large, 300, 2));
    EXPECT_EQ(small[1], 2);
    EXPECT_EQ(fallback.live.count(large), 0u);
    // A new size of 0 frees the block and returns null; a null block with size 0 gives null too.
    EXPECT_EQ(LuaSmallAllocator::reallocate(a, small, 2, 0), nullptr);
    EXPECT_EQ(LuaSmallAllocator::reallocate(a, nullptr, 0, 0), nullptr);
    LuaSmallAllocator::release(a, keep, 24);
    EXPECT_EQ(a->page_count, 0u);
}

TEST_F(SmallAllocatorTest, WithoutPagesSmallBlocksComeFromTheFallbackAndShrinkingKeepsTheBlock) {
    fallback.refuse_from = 200;  // pages (at least 24 + 8 + 64 * 4 bytes) cannot be had
    // The smallest page for 16 bytes would be 64 * 16 + 36 = 1060 bytes, which is refused, so the
    // block itself comes from the fallback.
    void* small = LuaSmallAllocator::allocate(a, 16);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(a->page_count, 0u);
    EXPECT_EQ(fallback.live.count(small), 1u);
    void* big = LuaSmallAllocator::allocate(a, 150);
    ASSERT_NE(big, nullptr);

    fallback.refuse_from = 1;  // nothing at all
    // Growing fails with null, and big stays valid.
    EXPECT_EQ(LuaSmallAllocator::reallocate(a, big, 150, 190), nullptr);
    EXPECT_EQ(LuaSmallAllocator::reallocate(a, big, 150, 100), big);  // shrinking never fails
    LuaSmallAllocator::release(a, big, 100);  // released with the size the caller believes in
    LuaSmallAllocator::release(a, small, 16);
    EXPECT_TRUE(fallback.live.size() == 1u);  // the allocator itself
}

// Seed 7 makes the run repeatable. About half the steps allocate, three in ten release and two in
// ten reallocate, with sizes from 1 to 160 so that both the classes and the fallback are used.
// Each block is filled with its own byte and checked before it is touched, which catches blocks
// that overlap.
TEST_F(SmallAllocatorTest, RandomWorkloadKeepsEveryBlockIntactAndReturnsEveryPage) {
    std::mt19937 random(7);
    struct Live {
        unsigned char* p;
        size_t n;
        unsigned char fill;
    };
    std::vector<Live> live;
    auto check = [](const Live& l) {
        for (size_t i = 0; i < l.n; ++i)
            if (l.p[i] != l.fill)
                return false;
        return true;
    };
    for (int step = 0; step < 20000; ++step) {
        int op = static_cast<int>(random() % 10);
        if (op < 5 || live.empty()) {
            size_t n = 1 + random() % 160;
            auto* p = static_cast<unsigned char*>(LuaSmallAllocator::allocate(a, n));
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u) << n << " bytes at step " << step;
            auto fill = static_cast<unsigned char>(random());
            std::memset(p, fill, n);
            live.push_back({p, n, fill});
        } else {
            size_t i = random() % live.size();
            ASSERT_TRUE(check(live[i])) << "block overwritten at step " << step;
            if (op < 8) {
                LuaSmallAllocator::release(a, live[i].p, live[i].n);
                // Removes the entry by moving the last one into its place.
                live[i] = live.back();
                live.pop_back();
            } else {
                size_t n = 1 + random() % 160;
                auto* p = static_cast<unsigned char*>(LuaSmallAllocator::reallocate(a, live[i].p, live[i].n, n));
                ASSERT_NE(p, nullptr);
                ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u) << n << " bytes at step " << step;
                // Fills only the newly grown tail. The copied prefix must already hold the fill
                // byte, and the next check proves it.
                std::memset(p + std::min(n, live[i].n), live[i].fill, n - std::min(n, live[i].n));
                live[i] = {p, n, live[i].fill};
            }
        }
    }
    EXPECT_GT(a->index_capacity, 16u);  // the index has grown
    // The page index is kept in sorted order.
    EXPECT_TRUE(std::is_sorted(a->page_index, a->page_index + a->page_count));
    for (const Live& l : live) {
        ASSERT_TRUE(check(l));
        LuaSmallAllocator::release(a, l.p, l.n);
    }
    EXPECT_EQ(a->page_count, 0u);
    for (size_t c = 0; c < LuaSmallAllocator::kClasses; ++c)
        EXPECT_EQ(a->page_list[c], nullptr);
}

}  // namespace
