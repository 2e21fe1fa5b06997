/*
 * Tests ExecHub, which keeps per-lane lists of executor registrations, and ExecHubThreadPool,
 * whose named workers run what the hub selects. make_lane_executor registers one LaneExecutor in
 * every lane and returns a HubBinding, and the registration lasts as long as any copy of that
 * binding. Each try_run call runs one task from a snapshot, serving lower lanes first and letting
 * the executors of one lane take turns. Misuse is reported through assertions collected by
 * failed_assertions, and log output through console().
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kx/tasks/exec_hub.h"
#include "kx/tasks/lane_executor.h"
#include "assert_capture.h"
#include "log_capture.h"
#include "task_test_support.h"

using testing::HasSubstr;

namespace {

// make_lane_executor creates a LaneExecutor, which is the type this cast expects.
LaneExecutor* lane_executor(const kx::HubBinding& binding) {
    return static_cast<LaneExecutor*>(binding.executor.get());
}

// Ids of the registrations in one lane, in the order of the hub's current snapshot.
std::vector<std::uint64_t> ids_in_lane(const kx::ExecHub& hub, int lane) {
    std::vector<std::uint64_t> ids;
    for (const auto& registration : hub.snapshot()->lanes[lane])
        ids.push_back(registration.id);
    return ids;
}

class ExecHubTest : public LogCapture {
protected:
    void SetUp() override {
        LogCapture::SetUp();
        // Clears assertions collected before this test so each test sees only its own.
        forget_failed_assertions();
    }
};

}  // namespace

TEST_F(ExecHubTest, CreationIsLogged) {
    kx::ExecHub hub("CpuThreadPool");
    EXPECT_EQ(console(), "1970-01-01 00:00:00.000 INFO    KXCORESTATIC (main): [ExecHub] name=CpuThreadPool created.\n");
}

TEST_F(ExecHubTest, LaneExecutorIsAttachedToAllLanesUntilTheLastBindingGoes) {
    kx::ExecHub hub("hub");
    auto binding = kx::make_lane_executor(&hub, "lanes");
    for (int lane = 0; lane < kx::ExecHub::Levels; ++lane) {
        ASSERT_EQ(hub.snapshot()->lanes[lane].size(), 1u) << lane;
        EXPECT_EQ(hub.snapshot()->lanes[lane][0].name, "lanes");
        EXPECT_EQ(binding.registration->ids[lane], ids_in_lane(hub, lane)[0]);
    }
    EXPECT_EQ(lane_executor(binding)->name(), "lanes");
    EXPECT_EQ(binding.hub, &hub);

    // Copies share one registration. Resetting the first copy leaves lane 4 populated, and only
    // resetting the last one empties every lane.
    auto copy = binding;
    binding = kx::HubBinding{};
    EXPECT_EQ(hub.snapshot()->lanes[4].size(), 1u) << "a copy keeps it attached";
    copy = kx::HubBinding{};
    for (int lane = 0; lane < kx::ExecHub::Levels; ++lane)
        EXPECT_TRUE(hub.snapshot()->lanes[lane].empty()) << lane;
}

TEST_F(ExecHubTest, NegativeLanesCountAsLaneZero) {
    kx::ExecHub hub("hub");
    const int lanes[] = {-3, 2};
    // -3 is taken as lane 0, so lane 1 keeps kInvalid, and no assertion fires for the negative
    // value.
    auto binding = hub.attach_executor("neg", lanes, kx::ExecutorPtr(new LaneExecutor("neg")));
    EXPECT_EQ(hub.snapshot()->lanes[0].size(), 1u);
    EXPECT_EQ(hub.snapshot()->lanes[2].size(), 1u);
    EXPECT_EQ(binding.registration->ids[1], kx::RegState::kInvalid);
    EXPECT_TRUE(failed_assertions().empty());
}

TEST_F(ExecHubTest, DuplicateLaneKeepsBothRegistrationsAndRemembersTheSecond) {
    kx::ExecHub hub("hub");
    const int lanes[] = {0, 0};
    // Attaching lane 0 twice raises the duplicate assertion but still adds two registrations. The
    // binding remembers the second id, so detaching leaves the first behind.
    auto binding = hub.attach_executor("dup", lanes, kx::ExecutorPtr(new LaneExecutor("dup")));
    EXPECT_EQ(failed_assertions(), (std::vector<FailedAssertion>{
                                       {"regs[prio] == RegState::kInvalid", "Duplicate lane 0 for executor dup"}}));
    auto ids = ids_in_lane(hub, 0);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(binding.registration->ids[0], ids[1]);
    binding = kx::HubBinding{};
    EXPECT_EQ(ids_in_lane(hub, 0), (std::vector<std::uint64_t>{ids[0]})) << "only the remembered one is detached";
}

TEST_F(ExecHubTest, LaneAboveFourRaisesOutOfRange) {
    kx::ExecHub hub("hub");
    const int lanes[] = {5};
    try {
        // Lane 5 fails the range assertion, then the array indexing throws out_of_range: valid
        // lanes are 0 to 4.
        hub.attach_executor("bad", lanes, kx::ExecutorPtr(new LaneExecutor("bad")));
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "kx::array: index out of range");
    }
    EXPECT_EQ(failed_assertions(),
              (std::vector<FailedAssertion>{{"prio >= 0 && prio < Levels", "Invalid lane 5 for executor bad"}}));
}

TEST_F(ExecHubTest, UrgentLanesWinAndExecutorsOfALaneTakeTurns) {
    kx::ExecHub hub("hub");
    auto first = kx::make_lane_executor(&hub, "first");
    auto second = kx::make_lane_executor(&hub, "second");
    std::vector<std::string> order;
    for (int i = 0; i < 2; ++i) {
        // Six tasks in total. The lane-0 task runs first, the four lane-2 tasks alternate between
        // the two executors, and the lane-4 task runs last.
        lane_executor(first)->push([&] { order.push_back("first-2"); }, 2, nullptr, "t");
        lane_executor(second)->push([&] { order.push_back("second-2"); }, 2, nullptr, "t");
    }
    lane_executor(first)->push([&] { order.push_back("first-4"); }, 4, nullptr, "t");
    lane_executor(second)->push([&] { order.push_back("second-0"); }, 0, nullptr, "t");

    // Each call runs at most one task and returns false once nothing is left.
    while (hub.try_run(*hub.snapshot())) {
    }
    ASSERT_EQ(order.size(), 6u);
    EXPECT_EQ(order[0], "second-0");
    EXPECT_NE(order[1], order[2]) << "executors of one lane alternate";
    EXPECT_NE(order[2], order[3]);
    EXPECT_EQ(order[5], "first-4");
}

TEST_F(ExecHubTest, LowestLaneWaitsWhileUrgentWorkKeepsComing) {
    kx::ExecHub hub("hub");
    auto binding = kx::make_lane_executor(&hub, "strict");
    bool low_ran = false;
    lane_executor(binding)->push([&] { low_ran = true; }, 4, nullptr, "low");
    int urgent_runs = 0;
    // Each urgent run pushes the next one until 500 have run. Calls 1 to 499 therefore always find
    // lane 0 non-empty, and the lane-4 task waits.
    std::function<void()> urgent = [&] {
        if (++urgent_runs < 500)
            lane_executor(binding)->push(urgent, 0, nullptr, "urgent");
    };
    lane_executor(binding)->push(urgent, 0, nullptr, "urgent");
    for (int i = 0; i < 499; ++i)
        ASSERT_TRUE(hub.try_run(*hub.snapshot()));
    EXPECT_FALSE(low_ran);
    // The 500th urgent run pushes nothing, so the following call reaches lane 4.
    EXPECT_TRUE(hub.try_run(*hub.snapshot()));
    EXPECT_TRUE(hub.try_run(*hub.snapshot()));
    EXPECT_TRUE(low_ran);
}

TEST_F(ExecHubTest, WorkersAreNamedRunPostedWorkAndStop) {
    kx::ExecHubThreadPool pool("pool");
    auto binding = kx::make_lane_executor(pool.hub(), "exec");
    pool.start(4, kx::thread::Normal, "Worker");
    EXPECT_EQ(pool.thread_count(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(live_threads_named(u"Worker-" + std::u16string(1, static_cast<char16_t>(u'0' + i)), 1), 1);

    std::atomic<int> runs{0};
    std::atomic<bool> on_worker{true};
    auto main_id = kx::thread::current_id();
    for (int i = 0; i < 20; ++i) {
        lane_executor(binding)->push(
            [&] {
                // on_worker stays true only if no task ran on the test thread.
                if (kx::thread::current_id() == main_id)
                    on_worker = false;
                ++runs;
            },
            2, nullptr, "work");
        binding.wake(binding.hub, 1);
    }
    lane_executor(binding)->wait();
    EXPECT_EQ(runs, 20);
    EXPECT_TRUE(on_worker);

    pool.stop();
    EXPECT_EQ(pool.thread_count(), 0u);
    EXPECT_EQ(live_threads_named(u"Worker-"), 0);
    binding = kx::HubBinding{};
}

TEST_F(ExecHubTest, StartingAgainReplacesTheWorkersAndZeroStartsNone) {
    kx::ExecHubThreadPool pool("pool");
    pool.start(2, kx::thread::Normal, "First");
    // A second start replaces the first set of workers, so none named "First-" remain.
    pool.start(3, kx::thread::Normal, "Second");
    EXPECT_EQ(live_threads_named(u"First-"), 0);
    EXPECT_EQ(live_threads_named(u"Second-", 3), 3);
    // start(0) stops the current workers and starts none.
    pool.start(0, kx::thread::Normal, "None");
    EXPECT_EQ(pool.thread_count(), 0u);
    EXPECT_EQ(live_threads_named(u"Second-"), 0);
    pool.stop();
}

TEST_F(ExecHubTest, WorkerLogsAnEscapedExceptionAndLivesOn) {
    kx::ExecHubThreadPool pool("pool");
    auto binding = kx::make_lane_executor(pool.hub(), "exec");
    pool.start(1, kx::thread::Normal, "Lonely");
    // The escaped exception is logged under the worker's thread name, and that same single worker
    // must still run the next task.
    lane_executor(binding)->push([] { throw std::runtime_error("task failed"); }, 2, nullptr, "raises");
    binding.wake(binding.hub, 1);
    lane_executor(binding)->wait();
    std::atomic<bool> ran{false};
    lane_executor(binding)->push([&] { ran = true; }, 2, nullptr, "after");
    binding.wake(binding.hub, 1);
    lane_executor(binding)->wait();
    EXPECT_TRUE(ran);
    pool.stop();
    EXPECT_THAT(console(), HasSubstr("ERROR   KXCORESTATIC (Lonely-0): Task of thread pool pool raised an exception: "
                                     "task failed\n"));
    binding = kx::HubBinding{};
}
