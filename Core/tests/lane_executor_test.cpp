/*
 * Tests LaneExecutor, which queues tasks in lanes chosen by priority and runs them on whatever
 * thread calls run_one or run_one_from_lane. The tests cover the order tasks run in, raw function
 * tasks, and group barriers that count tasks until they finish or are dropped. They also cover
 * wait_for timeouts while a task is pending, drain and destruction dropping queued tasks, and
 * exceptions thrown by tasks. Destroying an executor with tasks left is expected to raise a failed
 * assertion, which assert_capture records.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "assert_capture.h"
#include "kx/tasks/lane_executor.h"
#include "task_test_support.h"

namespace {

using Executor = kx::Ptr<LaneExecutor>;

Executor make_executor() {
    // Each executor is named "test", the name the destructor's assertion text repeats.
    return Executor(new LaneExecutor("test"));
}

}  // namespace

TEST(LaneExecutor, LanesRunMostUrgentFirstAndLargePrioritiesGoToLaneFour) {
    auto executor = make_executor();
    std::vector<int> order;
    // Pushed in the order 7, 4, 2, 0; 7 and 4 both land in lane 4.
    executor->push([&] { order.push_back(7); }, 7, nullptr, "seven");
    executor->push([&] { order.push_back(4); }, 4, nullptr, "four");
    executor->push([&] { order.push_back(2); }, 2, nullptr, "two");
    executor->push([&] { order.push_back(0); }, 0, nullptr, "zero");

    EXPECT_FALSE(executor->run_one_from_lane(3, "test"));
    // Lane 4 holds 7 and then 4 in push order, so its first task, 7, runs.
    EXPECT_TRUE(executor->run_one_from_lane(9, "test")) << "lane 9 reads lane 4";
    EXPECT_EQ(order, (std::vector<int>{7}));
    while (executor->run_one("test")) {
    }
    // run_one takes the lowest lane first: 0, then 2, then the 4 still waiting in lane 4.
    EXPECT_EQ(order, (std::vector<int>{7, 0, 2, 4}));
    EXPECT_TRUE(executor->wait_for(0));
}

TEST(LaneExecutor, PushTaskCallsTheRawFunctionWithItsArgument) {
    auto executor = make_executor();
    int value = 0;
    // The raw function receives &value as its void* argument; priority 1 puts it in lane 1.
    executor->push_task([](void* argument) { *static_cast<int*>(argument) = 42; }, &value, 1, nullptr, "raw");
    EXPECT_TRUE(executor->run_one_from_lane(1, "test"));
    EXPECT_EQ(value, 42);
}

TEST(LaneExecutor, GroupBarrierCountsTasksUntilDone) {
    auto executor = make_executor();
    auto group = kx::SharedGroupBarrier::create("group");
    executor->push([] {}, 2, group, "a");
    executor->push([] {}, 3, group, "b");
    // The barrier is done only once both of its tasks have run.
    EXPECT_FALSE(group_done(group));
    executor->run_one("test");
    EXPECT_FALSE(group_done(group));
    executor->run_one("test");
    EXPECT_TRUE(group_done(group));
}

TEST(LaneExecutor, WaitForTimesOutWhileATaskIsInFlight) {
    auto executor = make_executor();
    EXPECT_TRUE(executor->wait_for(0));
    executor->push([] {}, 0, nullptr, "pending");
    auto start = std::chrono::steady_clock::now();
    // With a task still queued, a wait of 20'000 times out and is expected to have lasted at least
    // 20 ms.
    EXPECT_FALSE(executor->wait_for(20'000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    // Negative and zero timeouts also report false while the task is pending.
    EXPECT_FALSE(executor->wait_for(-5));
    EXPECT_FALSE(executor->wait_for(0));
    executor->run_one("test");
    // Once the queue is empty, even the largest timeout returns true.
    EXPECT_TRUE(executor->wait_for(std::numeric_limits<std::int64_t>::max()));
    executor->wait();
}

TEST(LaneExecutor, DrainDropsQueuedTasksAndReleasesTheirGroups) {
    auto executor = make_executor();
    auto group = kx::SharedGroupBarrier::create("group");
    auto payload = std::make_shared<int>(0);
    int runs = 0;
    for (int i = 0; i < 10; ++i)
        executor->push([&runs, payload] { ++runs; }, static_cast<kx::AsyncTaskPriority>(i % 5), group, "queued");
    executor->drain();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(group_done(group));
    EXPECT_TRUE(executor->wait_for(0));
    // A use count of 1 shows the dropped tasks were destroyed, along with their copies of payload.
    EXPECT_EQ(payload.use_count(), 1);
    EXPECT_FALSE(executor->run_one("test"));

    executor->push([&runs] { ++runs; }, 0, nullptr, "after");
    EXPECT_TRUE(executor->run_one("test"));
    EXPECT_EQ(runs, 1) << "pushes work again after the drain";
}

TEST(LaneExecutor, PushWhileDrainingIsDropped) {
    auto executor = make_executor();
    std::atomic<bool> started{false};
    std::atomic<bool> pushed_during_drain{false};
    int late_runs = 0;
    executor->push(
        [&] {
            started = true;
            // The drain below waits for this task; push while it does.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            executor->push([&late_runs] { ++late_runs; }, 0, nullptr, "late");
            pushed_during_drain = true;
        },
        0, nullptr, "running");
    std::thread worker([&] { executor->run_one("worker"); });
    // drain must start only after the worker has begun the task.
    while (!started)
        std::this_thread::yield();
    executor->drain();
    worker.join();
    EXPECT_TRUE(pushed_during_drain);
    EXPECT_FALSE(executor->run_one("test"));
    // The task pushed during the drain was dropped, not queued for later.
    EXPECT_EQ(late_runs, 0);
    EXPECT_TRUE(executor->wait_for(0));
}

TEST(LaneExecutor, RaisingTaskIsDeletedBeforeTheExceptionLeaves) {
    auto executor = make_executor();
    auto group = kx::SharedGroupBarrier::create("group");
    executor->push([] { throw std::runtime_error("boom"); }, 0, group, "raises");
    // An empty std::function, which throws std::bad_function_call when it is run.
    executor->push(nullptr, 0, nullptr, "empty");
    EXPECT_THROW(executor->run_one("test"), std::runtime_error);
    // The group is released even though its task threw.
    EXPECT_TRUE(group_done(group));
    EXPECT_THROW(executor->run_one("test"), std::bad_function_call);
    // Neither failed task is left counted as in flight.
    EXPECT_TRUE(executor->wait_for(0));
}

TEST(LaneExecutor, DestroyingWithQueuedTasksDropsThemFirst) {
    forget_failed_assertions();
    auto group = kx::SharedGroupBarrier::create("group");
    auto payload = std::make_shared<int>(0);
    int runs = 0;
    {
        auto executor = make_executor();
        for (int i = 0; i < 3; ++i)
            executor->push([&runs, payload] { ++runs; }, 2, group, "left");
    }
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(group_done(group));
    EXPECT_EQ(payload.use_count(), 1);
    // The destructor reports one failed assertion, with condition "false" and a message naming the
    // executor.
    EXPECT_EQ(failed_assertions(),
              (std::vector<FailedAssertion>{{"false", "~LaneExecutor(test): tasks still inflight"}}));
}

TEST(LaneExecutor, DestroyingWhileATaskRunsReportsItAndWaitsForTheTask) {
    forget_failed_assertions();
    auto executor = make_executor();
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    executor->push(
        [&] {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        },
        0, nullptr, "running");
    // The worker holds a raw pointer, so the reset below destroys the executor while the task is
    // still sleeping.
    std::thread worker([raw = executor.get()] { raw->run_one("worker"); });
    while (!started)
        std::this_thread::yield();
    executor.reset();
    EXPECT_TRUE(finished) << "the destructor returned before the running task ended";
    worker.join();
    EXPECT_EQ(failed_assertions().size(), 1u);
}

TEST(LaneExecutor, DestroyingAnIdleExecutorReportsNothing) {
    forget_failed_assertions();
    {
        auto executor = make_executor();
        executor->push([] {}, 0, nullptr, "done");
        executor->run_one("test");
    }
    EXPECT_TRUE(failed_assertions().empty());
}
