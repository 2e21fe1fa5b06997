#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "object_heap.h"

namespace {

// Each thread fills its blocks with its own byte and checks them before it gives them back: a block handed
// to two threads at once shows as a foreign byte.
TEST(ObjectHeapConcurrency, ThreadsNeverShareABlock) {
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    std::vector<int> foreignBytes(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &foreignBytes] {
            std::vector<std::pair<unsigned char*, std::size_t>> held;
            for (int round = 0; round < 2000; ++round) {
                const std::size_t size = 16 + std::size_t((round * 7 + t * 13) % 8) * 16;
                auto* block = static_cast<unsigned char*>(model::object_heap::allocate(size));
                std::memset(block, t + 1, size);
                held.emplace_back(block, size);
                if (held.size() == 32 || round == 1999) {
                    for (auto [heldBlock, heldSize] : held) {
                        for (std::size_t b = 0; b < heldSize; ++b)
                            foreignBytes[t] += heldBlock[b] != t + 1;
                        model::object_heap::release(heldBlock, heldSize);
                    }
                    held.clear();
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(foreignBytes[t], 0) << "thread " << t;
}

}  // namespace
