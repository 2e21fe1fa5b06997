/*
 * Tests kx::ObjectPool, which hands out fixed-size slots carved from chunks of a set slot count.
 * Slot sizes are rounded up to 8 and released slots are reused last-in, first-out. It also tests
 * kx::SharedGroupBarrier, a reference-counted counter of pending work that comes from a shared
 * pool of its own. wait blocks until the count reaches 0, and dropping the last handle waits in
 * the same way.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "kx/object_pool.h"

namespace {

std::uintptr_t address(void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

}  // namespace

TEST(ObjectPool, FirstChunkHandsOutSlotsInOrderAndReusesTheLastReleased) {
    // Slots of 216 bytes, 2048 per chunk. No chunk exists until the first acquire.
    kx::ObjectPool pool("test", 216, 2048);
    EXPECT_EQ(pool.chunk_count(), 0u);
    void* slot0 = pool.acquire();
    ASSERT_NE(slot0, nullptr);
    EXPECT_EQ(pool.chunk_count(), 1u);
    EXPECT_EQ(address(slot0) % 8, 0u);
    void* slot1 = pool.acquire();
    EXPECT_EQ(address(slot1), address(slot0) + 216);
    EXPECT_EQ(pool.in_use(), 2u);

    pool.release(slot0);
    pool.release(slot1);
    EXPECT_EQ(pool.in_use(), 0u);
    // Released slots come back in reverse order of release.
    EXPECT_EQ(pool.acquire(), slot1);
    EXPECT_EQ(pool.acquire(), slot0);
    EXPECT_EQ(pool.chunk_count(), 1u);
}

TEST(ObjectPool, GrowsByAWholeChunkOnlyWhenTheFreeListIsEmpty) {
    kx::ObjectPool pool("test", 16, 3);
    void* a = pool.acquire();
    void* b = pool.acquire();
    void* c = pool.acquire();
    EXPECT_EQ(pool.chunk_count(), 1u);
    EXPECT_EQ(address(c), address(b) + 16);
    // With 3 slots per chunk, only the fourth acquire needs a second chunk.
    void* d = pool.acquire();
    EXPECT_EQ(pool.chunk_count(), 2u);
    EXPECT_NE(d, a);
    EXPECT_EQ(pool.in_use(), 4u);
    for (void* slot : {a, b, c, d})
        pool.release(slot);
    // destroy returns the number of slots still out, here none.
    EXPECT_EQ(pool.destroy(), 0u);
}

TEST(ObjectPool, OddSizesStayAligned) {
    kx::ObjectPool pool("odd", 12, 4);
    // 12 bytes are rounded up to 16 so that every slot stays 8-aligned.
    EXPECT_EQ(pool.object_size(), 16u);
    void* a = pool.acquire();
    void* b = pool.acquire();
    EXPECT_EQ(address(a) % 8, 0u);
    EXPECT_EQ(address(b) - address(a), 16u);
}

TEST(ObjectPool, ReserveLeavesEverySlotFree) {
    kx::ObjectPool pool("test", 32, 4);
    // Reserving 2 chunks of 4 slots gives 8 free slots, and using them all makes no further chunk.
    ASSERT_TRUE(pool.reserve(2));
    EXPECT_EQ(pool.chunk_count(), 2u);
    EXPECT_EQ(pool.in_use(), 0u);
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(pool.acquire(), nullptr);
    EXPECT_EQ(pool.chunk_count(), 2u);
    EXPECT_EQ(pool.in_use(), 8u);
}

TEST(ObjectPool, DestroyReportsSlotsStillOutAndStartsOver) {
    kx::ObjectPool pool("test", 64, 8);
    void* kept = pool.acquire();
    pool.release(pool.acquire());
    (void)kept;
    // The one slot never released is reported. The chunks are dropped, and the next acquire starts
    // a new chunk.
    EXPECT_EQ(pool.destroy(), 1u);
    EXPECT_EQ(pool.chunk_count(), 0u);
    EXPECT_EQ(pool.in_use(), 0u);
    EXPECT_NE(pool.acquire(), nullptr);
    EXPECT_EQ(pool.chunk_count(), 1u);
}

TEST(ObjectPool, ChunkThatCannotBeAllocatedGivesNull) {
    // One chunk would need 2^30 slots of 2^30 bytes, so both acquire and reserve fail and no chunk
    // is counted.
    kx::ObjectPool pool("huge", 0x40000000u, 0x40000000u);
    EXPECT_EQ(pool.acquire(), nullptr);
    EXPECT_FALSE(pool.reserve(1));
    EXPECT_EQ(pool.chunk_count(), 0u);
    EXPECT_EQ(pool.in_use(), 0u);
}

TEST(SharedGroupBarrier, KeepsTheLast62CharactersOfItsName) {
    std::string name(100, 'a');
    for (int i = 0; i < 100; ++i)
        name[i] = static_cast<char>('0' + i % 10);
    auto barrier = kx::SharedGroupBarrier::create(name.c_str());
    ASSERT_TRUE(barrier);
    // Of the 100 characters only the last 62 are kept, from index 38 on. A null name gives an
    // empty one.
    EXPECT_EQ(std::string(barrier->name()), name.substr(38));
    EXPECT_EQ(std::string(kx::SharedGroupBarrier::create("short")->name()), "short");
    EXPECT_EQ(std::string(kx::SharedGroupBarrier::create(nullptr)->name()), "");
}

TEST(SharedGroupBarrier, ComesFromItsPoolAndGoesBack) {
    auto& pool = kx::SharedGroupBarrier::pool();
    // The pool is shared with every other barrier, so in_use is compared with its value before the
    // test rather than with 0.
    std::uint32_t before = pool.in_use();
    {
        auto barrier = kx::SharedGroupBarrier::create("group");
        EXPECT_EQ(barrier->ref_count(), 1u);
        EXPECT_EQ(pool.in_use(), before + 1);
        auto copy = barrier;
        EXPECT_EQ(barrier->ref_count(), 2u);
    }
    EXPECT_EQ(pool.in_use(), before);
}

TEST(SharedGroupBarrier, CountsAndWaits) {
    auto barrier = kx::SharedGroupBarrier::create("group");
    barrier->wait();  // count 0: returns at once
    barrier->add();
    barrier->add();
    EXPECT_EQ(barrier->pending(), 2u);
    auto soon = kx::SharedGroupBarrier::Clock::now() + std::chrono::milliseconds(20);
    // Two calls are still pending, so waiting until the deadline gives false.
    EXPECT_FALSE(barrier->wait_until(soon));
    barrier->done();
    barrier->done();
    // Once the count is 0, wait_until returns true even with a deadline of now.
    EXPECT_TRUE(barrier->wait_until(kx::SharedGroupBarrier::Clock::now()));
}

TEST(SharedGroupBarrier, DroppingTheLastHandleWaitsForTheGroup) {
    auto barrier = kx::SharedGroupBarrier::create("busy");
    barrier->add();
    barrier->add();
    std::atomic<int> done_calls{0};
    std::thread worker([raw = barrier.get(), &done_calls] {
        for (int i = 0; i < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            done_calls.fetch_add(1);
            raw->done();
        }
    });
    // Dropping the last handle blocks until the worker has called done twice, so both calls are
    // seen as soon as reset returns.
    barrier.reset();
    EXPECT_EQ(done_calls.load(), 2);
    worker.join();
}
