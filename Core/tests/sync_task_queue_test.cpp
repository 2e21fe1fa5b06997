/*
 * Tests of kx::SyncTaskQueue, using a clock that advance_seconds moves and log output captured by
 * LogCapture. Tasks run in push order. process(budget) returns the seconds it spent. A group
 * barrier given to push is released whether its task finishes, throws, or is dropped when the
 * queue is destroyed. The slow-task warning and the ScopeTimer log line are checked as exact text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kx/tasks/scope_timer.h"
#include "kx/tasks/sync_task_queue.h"
#include "kx/clock.h"
#include "log_capture.h"
#include "task_test_support.h"

using testing::HasSubstr;

namespace {

class SyncTaskQueueTest : public LogCapture {};

// Counts overlapping matches too, because each new search starts one character after the previous
// hit.
int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}  // namespace

TEST_F(SyncTaskQueueTest, RunsTasksInOrderAndReleasesTheirGroup) {
    kx::SyncTaskQueue queue;
    // On an empty queue, process spends nothing and returns 0.
    EXPECT_EQ(queue.process(1.0), 0.0);
    auto group = kx::SharedGroupBarrier::create("group");
    std::vector<int> order;
    for (int i = 0; i < 3; ++i)
        queue.push([&order, i] { order.push_back(i); }, group, "task");
    EXPECT_EQ(queue.pending(), 3u);
    EXPECT_FALSE(group_done(group));

    queue.process(1.0);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(group_done(group));

    queue.push([&order] { order.push_back(3); }, nullptr, nullptr);
    queue.process(1.0);
    EXPECT_EQ(order.back(), 3);
    EXPECT_EQ(console(), "");
}

TEST_F(SyncTaskQueueTest, BudgetStopsAfterTheTaskThatSpentItButOneAlwaysRuns) {
    kx::SyncTaskQueue queue;
    int runs = 0;
    for (int i = 0; i < 5; ++i)
        queue.push(
            [&runs] {
                ++runs;
                advance_seconds(0.001);
            },
            nullptr, "step");
    // With a budget of 0 the first task still runs and spends 0.001 s. With 0.0025 the queue stops
    // once the time spent reaches the budget: 0.001, 0.002, then 0.003, so three more tasks run.
    EXPECT_NEAR(queue.process(0.0), 0.001, 1e-9);
    EXPECT_EQ(runs, 1);
    EXPECT_NEAR(queue.process(0.0025), 0.003, 1e-9);
    EXPECT_EQ(runs, 4);
    queue.process(10.0);
    EXPECT_EQ(runs, 5);
}

TEST_F(SyncTaskQueueTest, SlowTaskIsReportedWithItsName) {
    kx::SyncTaskQueue queue;
    queue.push([] { advance_seconds(0.005); }, nullptr, "slow one");
    queue.push([] { advance_seconds(0.003); }, nullptr, "quick one");
    queue.process(1.0);
    std::string out = console();
    // Only the 5 ms task is warned about, so the warning limit lies above 0.003 s and at or below
    // 0.005 s.
    EXPECT_EQ(count_of(out, "too long synchronous task"), 1) << out;
    EXPECT_THAT(out, HasSubstr("WARNING KXCORESTATIC (main): too long synchronous task 'slow one', duration: 5.000"));
}

TEST_F(SyncTaskQueueTest, LongNamesAreCutTo128Characters) {
    kx::SyncTaskQueue queue;
    // The name is 132 characters; the log must show only the first 128.
    std::string name = std::string(128, 'a') + "TAIL";
    queue.push([] { advance_seconds(0.005); }, nullptr, name.c_str());
    queue.process(1.0);
    EXPECT_THAT(console(), HasSubstr("'" + std::string(128, 'a') + "'"));
}

TEST_F(SyncTaskQueueTest, DestroyingDropsQueuedTasksWithOneWarning) {
    auto group = kx::SharedGroupBarrier::create("group");
    auto payload = std::make_shared<int>(0);
    int runs = 0;
    {
        kx::SyncTaskQueue queue;
        for (int i = 0; i < 3; ++i)
            queue.push([&runs, payload] { ++runs; }, group, "dropped");
        EXPECT_FALSE(group_done(group));
    }
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(group_done(group));
    // A use_count of 1 proves the dropped closures were destroyed along with the queue.
    EXPECT_EQ(payload.use_count(), 1);
    std::string out = console();
    EXPECT_EQ(count_of(out, "kx::SyncTaskQueue is destructed with pending tasks on board"), 1) << out;
}

TEST_F(SyncTaskQueueTest, RaisingTaskIsReleasedAndTheQueueGoesOn) {
    kx::SyncTaskQueue queue;
    auto group = kx::SharedGroupBarrier::create("group");
    int runs = 0;
    queue.push([] { throw std::runtime_error("boom"); }, group, "raises");
    queue.push([&runs] { ++runs; }, nullptr, "next");
    // The exception leaves process, yet the throwing task's group is released and the next task
    // stays queued for a later call.
    EXPECT_THROW(queue.process(1.0), std::runtime_error);
    EXPECT_TRUE(group_done(group));
    EXPECT_EQ(queue.pending(), 1u);
    queue.process(1.0);
    EXPECT_EQ(runs, 1);
}

TEST_F(SyncTaskQueueTest, EmptyFunctionRaisesBadFunctionCall) {
    kx::SyncTaskQueue queue;
    queue.push(nullptr, nullptr, "empty");
    EXPECT_THROW(queue.process(1.0), std::bad_function_call);
    // Even a task with an empty function is removed before it is invoked.
    EXPECT_TRUE(queue.empty());
}

TEST_F(SyncTaskQueueTest, ScopeTimerLogsNamedScopesOnly) {
    {
        kx::ScopeTimer timer(kx_clock_seconds(), "export");
        advance_seconds(1.5);
    }
    {
        kx::ScopeTimer unnamed(kx_clock_seconds(), nullptr);
        advance_seconds(1.0);
    }
    // The unnamed timer logs nothing; the named one logs its elapsed time to three decimals.
    EXPECT_EQ(console(), "1970-01-01 00:00:01.500 INFO    KXCORESTATIC (main): 1.500 s  export\n");
}
