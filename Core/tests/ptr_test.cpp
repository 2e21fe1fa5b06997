/*
 * Tests kx::Ptr, an intrusive pointer that keeps its count inside the kx::Shared object. A new
 * object starts at 0, every holder adds one, and the deleter runs when the last holder lets go,
 * including through a base-class pointer.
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

struct CountingDeleter {
    // Static, so it counts calls across every test that uses this deleter.
    static inline int calls = 0;
    template <class T>
    void operator()(T* object) const noexcept {
        ++calls;
        delete object;
    }
};

}  // namespace

TEST(Ptr, NewObjectStartsAtZeroAndFirstHolderReleasesIt) {
    std::atomic<int> deaths{0};
    auto* object = new Counted(deaths);
    EXPECT_EQ(object->ref_count(), 0u);
    {
        kx::Ptr<Counted, CountingDeleter> holder(object);
        EXPECT_EQ(object->ref_count(), 1u);
        auto copy = holder;
        EXPECT_EQ(object->ref_count(), 2u);
        // Moving transfers the reference without changing the count and leaves the source null.
        auto moved = std::move(copy);
        EXPECT_EQ(copy.get(), nullptr);
        EXPECT_EQ(object->ref_count(), 2u);
    }
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(CountingDeleter::calls, 1);
}

TEST(Ptr, ResetAndSelfAssignmentKeepCountsRight) {
    std::atomic<int> deaths{0};
    kx::Ptr<Counted> a(new Counted(deaths));
    auto& alias = a;
    a = alias;
    EXPECT_EQ(a->ref_count(), 1u);
    // Resetting to the pointer already held keeps the count at 1 and does not destroy the object.
    a.reset(a.get());
    EXPECT_EQ(a->ref_count(), 1u);
    EXPECT_EQ(deaths, 0);
    a = nullptr;
    EXPECT_EQ(deaths, 1);
}

TEST(Ptr, UpcastSharesTheCount) {
    std::atomic<int> deaths{0};
    kx::Ptr<Counted> derived(new Counted(deaths));
    // The base pointer adds to the same count, so the object lives until both holders are gone.
    kx::Ptr<kx::Shared> base = derived;
    EXPECT_EQ(derived->ref_count(), 2u);
    derived.reset();
    EXPECT_EQ(deaths, 0);
    base.reset();
    EXPECT_EQ(deaths, 1);
}
