/*
 * Checks that kx::Ptr reference counting holds while many threads copy, assign and drop pointers
 * to one object. In each of 20 rounds, eight threads churn copies of one Counted, and the test
 * expects exactly one destruction per round.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kx/ptr.h"

namespace {

struct Counted : kx::Shared {
    explicit Counted(std::atomic<int>& deaths) : deaths_(deaths) {}
    ~Counted() override { ++deaths_; }
    std::atomic<int>& deaths_;
};

}  // namespace

TEST(Ptr, ConcurrentCopiesAndReleasesDestroyExactlyOnce) {
    std::atomic<int> deaths{0};
    for (int round = 0; round < 20; ++round) {
        kx::Ptr<Counted> original(new Counted(deaths));
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([copy = original] {
                for (int i = 0; i < 2000; ++i) {
                    kx::Ptr<Counted> local = copy;
                    kx::Ptr<Counted> other;
                    other = local;
                }
            });
        // The original is dropped while the workers still hold copies, so the last release happens
        // inside a worker's lambda. The count must reach zero exactly once there.
        original.reset();
        for (auto& thread : threads)
            thread.join();
    }
    EXPECT_EQ(deaths, 20);
}
