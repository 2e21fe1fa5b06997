/*
 * Tests the two process-wide record pools. The first argument of kx_log_take_pool_record picks the
 * reliable pool over the ordinary one, and the second says whether to wait.
 * kx_log_fill_record_pools fills each pool with kx_log_pool_size records, and each record is
 * handed out once until it is returned. A take that finds its pool empty answers null and counts
 * one drop. A return is refused for a record that did not come from a pool.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "kx_log/record_pools.h"

TEST(LogRecordPools, EmptyUntilFilled) {
    // In a fresh process: this one's pools may have been filled by an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits 0 only if one take from each pool failed and both failures were counted,
    // giving exactly 2 drops.
    EXPECT_EXIT(
        {
            bool empty = kx_log_take_pool_record(false, false) == nullptr &&
                         kx_log_take_pool_record(true, false) == nullptr && kx_log_pool_counts().dropped == 2;
            std::exit(empty ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(LogRecordPools, EachPoolHandsOutItsRecordsOnce) {
    ASSERT_TRUE(kx_log_fill_record_pools());
    // Filling again still answers true.
    ASSERT_TRUE(kx_log_fill_record_pools()) << "a second fill changes nothing";
    const std::uint32_t dropped = kx_log_pool_counts().dropped;

    // Kept in a set, so a record handed out twice would shrink the size below kx_log_pool_size.
    std::set<KxLogRecord*> taken;
    for (std::uint32_t i = 0; i < kx_log_pool_size; ++i)
        taken.insert(kx_log_take_pool_record(false, false));
    EXPECT_EQ(taken.size(), kx_log_pool_size);
    EXPECT_EQ(taken.count(nullptr), 0u);
    EXPECT_EQ(kx_log_take_pool_record(false, false), nullptr);
    EXPECT_EQ(kx_log_pool_counts().ordinary_in_use, kx_log_pool_size);
    // Only the one failed take over the pool size adds to the drops counted before it.
    EXPECT_EQ(kx_log_pool_counts().dropped, dropped + 1);

    KxLogRecord* back = *taken.begin();
    EXPECT_TRUE(kx_log_return_pool_record(back));
    // The record just returned is the one handed out next.
    EXPECT_EQ(kx_log_take_pool_record(false, false), back);
    for (KxLogRecord* record : taken)
        EXPECT_TRUE(kx_log_return_pool_record(record));
    EXPECT_EQ(kx_log_pool_counts().ordinary_in_use, 0u);
    EXPECT_EQ(kx_log_pool_counts().reliable_in_use, 0u);

    KxLogRecord outsider;
    // A record that lives outside the pools is refused.
    EXPECT_FALSE(kx_log_return_pool_record(&outsider));
}

TEST(LogRecordPools, ReliableTakerWaitsForARecordToComeBack) {
    ASSERT_TRUE(kx_log_fill_record_pools());
    std::vector<KxLogRecord*> taken;
    for (std::uint32_t i = 0; i < kx_log_pool_size; ++i)
        taken.push_back(kx_log_take_pool_record(true, false));
    EXPECT_EQ(kx_log_pool_counts().reliable_in_use, kx_log_pool_size);
    EXPECT_EQ(kx_log_take_pool_record(true, false), nullptr) << "a try does not wait";

    std::atomic<KxLogRecord*> waited{nullptr};
    // The taker blocks, since the pool is empty. The 50 ms pause gives it time to get there, so
    // waited is still null. Returning one record wakes it, and it receives that same record.
    std::thread taker([&] { waited = kx_log_take_pool_record(true, true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(waited.load(), nullptr);
    kx_log_return_pool_record(taken.back());
    taker.join();
    EXPECT_EQ(waited.load(), taken.back());
    for (KxLogRecord* record : taken)
        kx_log_return_pool_record(record);
    EXPECT_EQ(kx_log_pool_counts().reliable_in_use, 0u);
}
