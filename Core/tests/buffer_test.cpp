/*
 * Tests for the buffer types: the shared EmptyBuffer singleton, pooled MemBuffer objects that a
 * recycle cache hands back with their storage, and SharedBuffer, whose bytes sit in the same block
 * as its header. The MemBuffer fixture empties the cache around each test, so pool counts and
 * recycled object addresses depend only on that test. Several tests ask for 2^50 bytes, a size
 * they expect allocation to refuse, and check that the failure leaves the buffer and the cache as
 * they were.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kx/buffer.h"
#include "kx/mem_buffer_cache.h"
#include "kx/object_pool.h"

namespace {

// Unchecked cast, needed because capacity() is only reachable on MemBuffer; callers pass only
// pointers made by MemBuffer::create or resize_or_create.
kx::MemBuffer* mem(const kx::BufferPtr& buffer) {
    return static_cast<kx::MemBuffer*>(buffer.get());
}

// 2^50 bytes, one pebibyte, which the tests expect no allocation to grant.
constexpr std::uint64_t too_big = std::uint64_t{1} << 50;

// Starts and ends with an empty recycle cache: what the tests see cached is their own.
class MemBuffer : public ::testing::Test {
protected:
    void SetUp() override { empty_cache(); }
    void TearDown() override { empty_cache(); }
    // Pops until the cache gives null and deletes each object, so pool.in_use() starts each test
    // from the test's own buffers.
    static void empty_cache() {
        while (kx::MemBuffer* cached = kx::MemBufferCache::instance()->pop())
            delete cached;
    }
};

}  // namespace

// A reference count that falls to zero must not free the singleton: instance() hands back the same
// object with its count back at one.
TEST(EmptyBuffer, HasNoBytesAndSurvivesItsLastReference) {
    kx::IBuffer* raw = nullptr;
    {
        auto empty = kx::EmptyBuffer::instance();
        raw = empty.get();
        EXPECT_EQ(empty->data(), nullptr);
        EXPECT_EQ(empty->size(), 0u);
        EXPECT_EQ(empty->ref_count(), 1u);
    }
    // Reading through raw after the last handle is gone only works because the singleton outlives
    // its handles.
    EXPECT_EQ(raw->ref_count(), 0u);
    auto again = kx::EmptyBuffer::instance();
    EXPECT_EQ(again.get(), raw);
    EXPECT_EQ(again->ref_count(), 1u);
}

TEST_F(MemBuffer, StorageIsAlignedAndSized) {
    auto buffer = kx::MemBuffer::create(100);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->size(), 100u);
    EXPECT_EQ(mem(buffer)->capacity(), 100u);
    // Storage is expected to start on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer->data()) % 16, 0u);
    EXPECT_EQ(buffer->ref_count(), 1u);
    std::memset(buffer->data(), 0x5A, 100);

    // A zero size still gives a live buffer, but one with no storage.
    auto zero = kx::MemBuffer::create(0);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->data(), nullptr);
    EXPECT_EQ(zero->size(), 0u);
}

// The 1000-byte buffer released at the brace goes into the cache, so the next create gets that
// same object back. Shrinking to 10 keeps capacity 1000, while growing to 2000 raises the capacity
// with it.
TEST_F(MemBuffer, ReleasedBufferIsRecycledWithItsStorage) {
    kx::IBuffer* first = nullptr;
    std::uint8_t* storage = nullptr;
    {
        auto buffer = kx::MemBuffer::create(1000);
        first = buffer.get();
        storage = buffer->data();
    }
    auto smaller = kx::MemBuffer::create(10);
    EXPECT_EQ(smaller.get(), first);
    EXPECT_EQ(smaller->data(), storage);
    EXPECT_EQ(smaller->size(), 10u);
    EXPECT_EQ(mem(smaller)->capacity(), 1000u);
    smaller.reset();

    auto larger = kx::MemBuffer::create(2000);
    EXPECT_EQ(larger.get(), first);
    EXPECT_EQ(mem(larger)->capacity(), 2000u);
    EXPECT_EQ(larger->size(), 2000u);
}

// After 129 releases, the cache keeps 128 and the 129th goes back to the pool, so in_use falls to
// 128. Creating 129 again takes the 128 cached objects plus one fresh one from the pool, which
// brings in_use back to 129.
TEST_F(MemBuffer, CacheHoldsAtMost128AndTheRestGoBackToThePool) {
    auto& pool = kx::MemBuffer::pool();
    std::vector<kx::BufferPtr> buffers;
    for (int i = 0; i < 129; ++i)
        buffers.push_back(kx::MemBuffer::create(64));
    EXPECT_EQ(pool.in_use(), 129u);
    buffers.clear();
    EXPECT_EQ(pool.in_use(), 128u);  // 128 wait in the cache, one went back

    // The cache gives them back first in, first out, before the pool is asked again.
    for (int i = 0; i < 129; ++i)
        buffers.push_back(kx::MemBuffer::create(8));
    EXPECT_EQ(pool.in_use(), 129u);
    for (auto& buffer : buffers)
        EXPECT_GE(mem(buffer)->capacity(), 8u);
}

// A null pointer makes a new buffer; a given buffer is moved in and resized in place, so the same
// object comes back.
TEST_F(MemBuffer, ResizeOrCreateReusesTheGivenBuffer) {
    kx::BufferPtr none;
    auto created = kx::MemBuffer::resize_or_create(std::move(none), 32);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->size(), 32u);

    kx::IBuffer* object = created.get();
    auto reused = kx::MemBuffer::resize_or_create(std::move(created), 4096);
    EXPECT_FALSE(created);
    EXPECT_EQ(reused.get(), object);
    EXPECT_EQ(reused->size(), 4096u);
    EXPECT_EQ(reused->ref_count(), 1u);

    auto shrunk = kx::MemBuffer::resize_or_create(std::move(reused), 1);
    EXPECT_EQ(shrunk->size(), 1u);
    // Shrinking only lowers size; capacity stays at the 4096 reached before.
    EXPECT_EQ(mem(shrunk)->capacity(), 4096u);
}

// A failed reallocation must never leave a size larger than the storage behind it.
TEST_F(MemBuffer, FailedGrowthChangesNothing) {
    auto buffer = kx::MemBuffer::create(100);
    std::uint8_t* storage = buffer->data();
    // resize reports failure with false and keeps size, capacity and storage as they were.
    EXPECT_FALSE(mem(buffer)->resize(too_big));
    EXPECT_EQ(buffer->size(), 100u);
    EXPECT_EQ(mem(buffer)->capacity(), 100u);
    EXPECT_EQ(buffer->data(), storage);

    // std::move is only a cast, so on failure the argument keeps its buffer and an empty pointer
    // comes back.
    auto same = kx::MemBuffer::resize_or_create(std::move(buffer), too_big);
    EXPECT_FALSE(same);
    ASSERT_TRUE(buffer);  // still the caller's, unchanged
    EXPECT_EQ(buffer->size(), 100u);
    EXPECT_EQ(buffer->data(), storage);
}

TEST_F(MemBuffer, FactoryGivesEmptyPointerWhenStorageCannotBeHad) {
    auto& pool = kx::MemBuffer::pool();
    // With the cache empty, this create takes a fresh pool object; on failure the object goes
    // back, leaving in_use at zero.
    EXPECT_FALSE(kx::MemBuffer::create(too_big));  // fresh object from the pool
    EXPECT_EQ(pool.in_use(), 0u);

    // The temporary pointer is released at the end of this statement, so the buffer is cached;
    // cached is only compared as an address afterwards, never read through.
    kx::IBuffer* cached = kx::MemBuffer::create(50).get();  // released at once: now cached
    EXPECT_FALSE(kx::MemBuffer::create(too_big));           // the recycled one fails to grow...
    auto again = kx::MemBuffer::create(40);                 // ...and is back in the cache, storage kept
    EXPECT_EQ(again.get(), cached);
    EXPECT_EQ(mem(again)->capacity(), 50u);
}

TEST(SharedBuffer, BytesFollowTheHeaderInOneBlock) {
    auto buffer = kx::SharedBuffer::create(24);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->size(), 24u);
    // The header takes 32 bytes, and data() points right past it.
    EXPECT_EQ(buffer->data(), reinterpret_cast<std::uint8_t*>(buffer.get()) + 32);
    std::memset(buffer->data(), 1, 24);
    auto copy = buffer;
    EXPECT_EQ(buffer->ref_count(), 2u);

    auto empty = kx::SharedBuffer::create(0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0u);
}

TEST(SharedBuffer, ImpossibleSizesGiveEmptyPointer) {
    EXPECT_FALSE(kx::SharedBuffer::create(too_big));
    // Adding the 32-byte header to UINT64_MAX - 8 would wrap to a tiny block, so the test expects
    // an empty pointer instead of an undersized buffer.
    EXPECT_FALSE(kx::SharedBuffer::create(UINT64_MAX - 8));  // would wrap the block size
}
