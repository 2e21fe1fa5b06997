#include <gtest/gtest.h>

#include <thread>

#include "kx/thread.h"

TEST(ThreadId, StableOnOneThreadAndDistinctAcrossThreads) {
    auto mine = kx::thread::current_id();
    EXPECT_EQ(kx::thread::current_id(), mine);
    std::uint32_t other = 0;
    std::thread([&] { other = kx::thread::current_id(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mine);
}
