#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "kx/object_pool.h"

// Each thread stamps the slots it holds with its own pattern and checks it before giving them back: a slot
// handed to two holders at once shows up as a foreign pattern (and as a race under ThreadSanitizer).
TEST(ObjectPoolStress, SlotsAreNeverSharedBetweenHolders) {
    kx::ObjectPool pool("stress", 48, 16);
    constexpr int threads = 8;
    std::atomic<int> clashes{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&pool, &clashes, t] {
            std::vector<void*> held;
            for (int round = 0; round < 3000; ++round) {
                for (int i = 0; i < 1 + (round + t) % 7; ++i) {
                    void* slot = pool.acquire();
                    ASSERT_NE(slot, nullptr);
                    std::memset(slot, 0x10 + t, 48);
                    held.push_back(slot);
                }
                for (void* slot : held) {
                    auto* bytes = static_cast<unsigned char*>(slot);
                    for (int b = 0; b < 48; ++b)
                        if (bytes[b] != 0x10 + t) {
                            clashes.fetch_add(1);
                            break;
                        }
                    pool.release(slot);
                }
                held.clear();
            }
        });
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_EQ(pool.in_use(), 0u);
}

TEST(SharedGroupBarrierStress, WaitersSeeEveryTaskDone) {
    for (int round = 0; round < 60; ++round) {
        auto barrier = kx::SharedGroupBarrier::create("stress");
        static constexpr int tasks = 6;
        std::atomic<int> finished{0};
        for (int i = 0; i < tasks; ++i)
            barrier->add();
        std::vector<std::thread> workers;
        for (int i = 0; i < tasks; ++i)
            workers.emplace_back([barrier, &finished] {
                finished.fetch_add(1, std::memory_order_relaxed);
                barrier->done();
            });
        std::thread waiter([barrier, &finished] {
            barrier->wait();
            EXPECT_EQ(finished.load(std::memory_order_relaxed), tasks);
        });
        // Dropping the last handle here may run the deleter while the last done() is still notifying.
        barrier.reset();
        for (auto& worker : workers)
            worker.join();
        waiter.join();
    }
    EXPECT_EQ(kx::SharedGroupBarrier::pool().in_use(), 0u);
}

TEST(SharedGroupBarrierStress, LastHandleDroppedOnAWorkerThread) {
    for (int round = 0; round < 100; ++round) {
        auto barrier = kx::SharedGroupBarrier::create("handoff");
        barrier->add();
        std::thread worker([raw = barrier.get()] { raw->done(); });
        std::thread dropper([held = std::move(barrier)]() mutable { held.reset(); });
        worker.join();
        dropper.join();
    }
    EXPECT_EQ(kx::SharedGroupBarrier::pool().in_use(), 0u);
}
