#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "kx/buffer.h"
#include "kx/mem_buffer_cache.h"
#include "kx/object_pool.h"

// Buffers cycle through the recycle cache from many threads at once; each holder fills its buffer with its own
// byte and checks it, so a buffer handed to two holders shows up (and races under ThreadSanitizer).
TEST(MemBufferStress, RecycledBuffersHaveOneHolderAtATime) {
    constexpr int threads = 8;
    std::atomic<int> clashes{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&clashes, t] {
            std::vector<kx::BufferPtr> held;
            for (int round = 0; round < 2000; ++round) {
                for (int i = 0; i < 1 + (round + t) % 40; ++i) {
                    auto buffer = kx::MemBuffer::create(16 + (round % 5) * 8);
                    ASSERT_TRUE(buffer);
                    std::memset(buffer->data(), t, buffer->size());
                    held.push_back(std::move(buffer));
                }
                for (auto& buffer : held)
                    for (std::uint64_t b = 0; b < buffer->size(); ++b)
                        if (buffer->data()[b] != t) {
                            clashes.fetch_add(1);
                            break;
                        }
                held.clear();
            }
        });
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_LE(kx::MemBuffer::pool().in_use(), 128u);
}

TEST(MemBufferStress, SharedHandlesDroppedOnManyThreads) {
    while (kx::MemBuffer* cached = kx::MemBufferCache::instance()->pop())  // earlier tests' buffers
        delete cached;
    for (int round = 0; round < 50; ++round) {
        auto buffer = kx::MemBuffer::create(64);
        std::vector<std::thread> workers;
        for (int t = 0; t < 6; ++t)
            workers.emplace_back([copy = buffer]() mutable {
                for (int i = 0; i < 200; ++i) {
                    kx::BufferPtr local = copy;
                    local.reset();
                }
            });
        buffer.reset();
        for (auto& worker : workers)
            worker.join();
    }
    EXPECT_EQ(kx::MemBuffer::pool().in_use(), 1u);  // the one buffer, cached
}
