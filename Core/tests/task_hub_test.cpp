/*
 * Tests of kx::TaskHub on a Win32 stub whose affinity masks, clock and live-thread list the tests
 * control. The covered behaviours are the process-wide boot hub from init_exec_hub, game mode's
 * split into CPU and I/O pools, and worker counts taken from processors or an IThreadPolicy. Also
 * covered are the routing of each post_ call, draining of the main and second queues, timer tasks,
 * shutdown with work pending, and idle CPU use. Thread descriptions read back from the stub show
 * which workers exist.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "assert_capture.h"
#include "kx/tasks/lane_executor.h"
#include "kx_private/task_hub.h"
#include "log_capture.h"
#include "task_test_support.h"
#include "win32/testing/threads.h"

using testing::HasSubstr;

namespace {

// Returns an empty string when GetThreadDescription fails. Otherwise it copies the text and frees
// the buffer with LocalFree.
std::u16string my_description() {
    LPWSTR text = nullptr;
    std::u16string copy;
    if (SUCCEEDED(GetThreadDescription(GetCurrentThread(), &text))) {
        copy = text;
        LocalFree(text);
    }
    return copy;
}

// A machine whose process may use 6 of 8 processors.
class TaskHubTest : public LogCapture {
protected:
    void SetUp() override {
        LogCapture::SetUp();
        win32stub::testing::set_affinity_masks(0b1111'1100, 0b1111'1111);
    }
    // Undoes SetUp in reverse order so that later tests see the real masks.
    void TearDown() override {
        win32stub::testing::reset_affinity_masks();
        LogCapture::TearDown();
    }
};

}  // namespace

TEST_F(TaskHubTest, InitMakesOneBootHubWithAWorkerPerUsableProcessor) {
    // Assumes no hub exists yet. The second init_exec_hub below must keep the same hub and start
    // no more threads.
    EXPECT_EQ(kx::task_hub(), nullptr);
    kx::init_exec_hub();
    kx::TaskHub* hub = kx::task_hub();
    ASSERT_NE(hub, nullptr);
    EXPECT_FALSE(hub->game_mode());
    EXPECT_EQ(kx::main_thread_id(), kx::thread::current_id());

    kx::init_exec_hub();
    EXPECT_EQ(kx::task_hub(), hub);
    // Exactly one timer thread, and it carries the number 0.
    EXPECT_EQ(live_threads_named(u"TaskQueueTimer", 1), 1);
    EXPECT_EQ(live_threads_named(u"TaskQueueTimer0", 1), 1);
    // Six boot workers, one per usable processor, numbered 0 to 5.
    EXPECT_EQ(live_threads_named(u"AsyncBootPipeline-", 6), 6);
    for (char16_t i = u'0'; i < u'6'; ++i)
        EXPECT_EQ(live_threads_named(std::u16string(u"AsyncBootPipeline-") + i, 1), 1);
    EXPECT_EQ(hub->general_pool().thread_count(), 6u);
    // Outside game mode the I/O pool has no threads, and both bindings share the one BootExecutor.
    EXPECT_EQ(hub->io_pool().thread_count(), 0u);
    EXPECT_EQ(hub->io_binding().executor, hub->general_binding().executor) << "one executor serves both";
    EXPECT_EQ(static_cast<LaneExecutor*>(hub->general_binding().executor.get())->name(), "BootExecutor");

    std::string out = console();
    // The log is compared character for character, so any change to these messages breaks this
    // test.
    EXPECT_EQ(out,
              "1970-01-01 00:00:00.000 INFO    KXCORESTATIC (main): [ExecHub] name=CpuThreadPool created.\n"
              "1970-01-01 00:00:00.000 INFO    KXCORESTATIC (main): [ExecHub] name=ioThreadPool created.\n"
              "1970-01-01 00:00:00.000 INFO    KXCORESTATIC (main): IThreadPolicy policy is not avalible\n");
}

TEST_F(TaskHubTest, GameModeSplitsGeneralAndIoPools) {
    // Mode 2 makes hubs built afterwards run in game mode. The test sets 0 again at the end so
    // that later tests get boot mode.
    kx::set_task_hub_mode(2);
    // These baselines separate this hub's threads from those of the process-wide hub.
    const int boot_workers = count_live_threads_named(u"AsyncBootPipeline-");  // of the process-wide hub
    const int async_workers = count_live_threads_named(u"Async");
    {
        kx::TaskHub hub;
        EXPECT_TRUE(hub.game_mode());
        // With six usable processors the hub starts 4 CPU workers and 2 I/O workers, as the "h:4
        // n:2" log line also states.
        EXPECT_EQ(live_threads_named(u"AsyncCpuPipeline-", 4), 4);
        EXPECT_EQ(live_threads_named(u"AsyncIOPipeline-", 2), 2);
        EXPECT_EQ(count_live_threads_named(u"AsyncBootPipeline-"), boot_workers);
        EXPECT_NE(hub.io_binding().executor, hub.general_binding().executor);
        EXPECT_EQ(static_cast<LaneExecutor*>(hub.io_binding().executor.get())->name(), "ioExecutor");
        EXPECT_EQ(static_cast<LaneExecutor*>(hub.general_binding().executor.get())->name(), "generalExecutor");
        EXPECT_THAT(console(), HasSubstr("INFO    KXCORESTATIC (main): Created game pool: h:4 n:2\n"));

        std::atomic<bool> background{false};
        hub.post_io([&] { background = win32stub::testing::in_background_mode(); }, nullptr, "io");
        // Waiting on the I/O executor guarantees the flag is written before it is checked.
        hub.io_binding().executor->wait();
        EXPECT_TRUE(background) << "I/O workers run at idle priority";
    }
    // Destroying the hub joined every thread it started, so the count is back at the baseline.
    EXPECT_EQ(count_live_threads_named(u"Async"), async_workers);
    kx::set_task_hub_mode(0);
}

TEST(TaskHubCounts, GameModeSizesFromProcessorsOrPolicy) {
    struct Policy : kx::thread::IThreadPolicy {
        int workers, io;
        Policy(int w, int i) : workers(w), io(i) {}
        bool threadInfos(std::vector<kx::thread::ThreadInfo>&, std::uint32_t, int) override { return false; }
        void onThreadCreated(const char*, const kx::thread::ThreadInfo*, std::uint32_t) override {}
        void onThreadJoined(std::uint32_t) override {}
        int workerCount(int) override { return workers; }
        int ioWorkerCount(int) override { return io; }
    };
    struct Case {
        int usable;
        int policy_workers, policy_io;  // -1: no policy
        std::uint32_t base, extra, io;
    };
    // Each row lists usable processors, the policy's answers (-1 for none), then the expected
    // base, extra and io. A policy asking for 8 workers raises extra to 5 or 6 on four processors,
    // where no policy would give less. A policy answering 1 yields 1, 1, 1.
    const Case cases[] = {
        {1, -1, -1, 1, 1, 1}, {2, -1, -1, 2, 2, 2},  {6, -1, -1, 2, 2, 2},  {16, -1, -1, 2, 12, 2},
        {4, 8, 0, 2, 5, 2},   {4, 8, 3, 2, 6, 3},    {4, 1, 0, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Policy policy(c.policy_workers, c.policy_io);
        // A policy is passed only for rows whose policy_workers is not negative.
        auto counts = kx::TaskHub::worker_counts(c.policy_workers < 0 ? nullptr : &policy, c.usable);
        EXPECT_EQ(counts.base, c.base) << c.usable << " " << c.policy_workers;
        EXPECT_EQ(counts.extra, c.extra) << c.usable << " " << c.policy_workers;
        EXPECT_EQ(counts.io, c.io) << c.usable << " " << c.policy_workers;
    }
}

TEST_F(TaskHubTest, PostsReachTheirTargets) {
    kx::TaskHub hub;
    auto group = kx::SharedGroupBarrier::create("posts");
    std::atomic<int> on_workers{0};
    // Counts runs on boot workers by their description prefix. All three posts must land there,
    // since general and I/O share the executor outside game mode.
    auto count_worker = [&] {
        if (my_description().rfind(u"AsyncBootPipeline-", 0) == 0)
            ++on_workers;
    };
    hub.post_general(count_worker, group, "general");
    hub.post_general_urgent(count_worker, group, "urgent");
    hub.post_io(count_worker, group, "io");
    group->wait();
    EXPECT_EQ(on_workers, 3);

    std::vector<int> main_runs, second_runs;
    hub.post_main([&] { main_runs.push_back(kx::thread::current_id()); }, nullptr, "main");
    hub.post_main([&] { main_runs.push_back(kx::thread::current_id()); }, nullptr, "main");
    hub.post_second([&] { second_runs.push_back(kx::thread::current_id()); }, nullptr, "second");
    EXPECT_TRUE(main_runs.empty());
    // Main-queue tasks run only when the queue is processed. The result is true when the queue is
    // empty afterwards.
    EXPECT_TRUE(hub.process_main_queue(10.0));
    EXPECT_EQ(main_runs.size(), 2u);
    EXPECT_TRUE(second_runs.empty());
    EXPECT_TRUE(hub.process_second_queue(10.0));
    ASSERT_EQ(second_runs.size(), 1u);
    // Second-queue tasks run on the thread that processes the second queue.
    EXPECT_EQ(second_runs[0], static_cast<int>(kx::thread::current_id()));
}

TEST_F(TaskHubTest, ProcessingReportsWhetherTheQueueIsEmptyAfterwards) {
    kx::TaskHub hub;
    for (int i = 0; i < 3; ++i)
        hub.post_main([] { advance_seconds(0.001); }, nullptr, "step");
    // A budget of 0 runs just one of the three tasks and leaves two, so the result is false. A
    // budget of 1 drains the rest.
    EXPECT_FALSE(hub.process_main_queue(0.0));
    EXPECT_TRUE(hub.process_main_queue(1.0));
}

TEST_F(TaskHubTest, TimerTasksOfTheMainQueueRunWhenItIsProcessed) {
    // The real clock is needed so that the timer thread's 1 ms period can actually elapse.
    win32stub::testing::use_real_clock();
    kx::TaskHub hub;
    std::atomic<int> runs{0};
    // Kind MainQueue, period 0.001 s, id 11. The callback returns false on its second run, which
    // ends the entry; the loop keeps draining until then or for at most 10 s.
    hub.timer().add(kx::Timer::MainQueue, 0.001, [&] { return ++runs < 2; }, 11);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (runs < 2 && std::chrono::steady_clock::now() < deadline)
        hub.process_main_queue(1.0);
    EXPECT_EQ(runs, 2);
    hub.remove_timer(11);
}

TEST_F(TaskHubTest, ShutdownWithWorkStillQueuedDropsItAndJoinsEveryThread) {
    // Clears earlier records so that only this test's assertion is compared below.
    forget_failed_assertions();
    // With one usable processor there is a single boot worker. The blocking task occupies it, so
    // the five queued tasks cannot start.
    win32stub::testing::set_affinity_masks(0b1, 0b1);
    auto group = kx::SharedGroupBarrier::create("left");
    std::atomic<bool> release{false};
    std::atomic<bool> blocking{false};
    std::atomic<int> queued_runs{0};
    int main_runs = 0;
    std::thread releaser;
    const int async_workers = count_live_threads_named(u"Async");  // of the process-wide hub
    const int timers = count_live_threads_named(u"TaskQueueTimer");
    {
        kx::TaskHub hub;
        hub.post_general(
            [&] {
                blocking = true;
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            },
            nullptr, "blocking");
        // Spins until the worker is known to be inside the blocking task.
        while (!blocking)
            std::this_thread::yield();
        for (int i = 0; i < 5; ++i)
            hub.post_general([&] { ++queued_runs; }, group, "queued");
        for (int i = 0; i < 3; ++i)
            hub.post_main([&] { ++main_runs; }, group, "main");
        // The hub's destructor runs at the end of this scope while the worker is still blocked.
        // The releaser frees the worker after 50 ms so that the join can finish.
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            release = true;
        });
    }
    releaser.join();
    // None of the queued tasks run, yet their shared group is still released.
    EXPECT_EQ(main_runs, 0);
    EXPECT_EQ(queued_runs, 0);
    EXPECT_TRUE(group_done(group));
    EXPECT_EQ(count_live_threads_named(u"Async"), async_workers);
    EXPECT_EQ(count_live_threads_named(u"TaskQueueTimer"), timers);
    EXPECT_THAT(console(), HasSubstr("kx::SyncTaskQueue is destructed with pending tasks on board"));
    // The executor's destructor reports the tasks still in flight through the captured assertion.
    EXPECT_EQ(failed_assertions(),
              (std::vector<FailedAssertion>{{"false", "~LaneExecutor(BootExecutor): tasks still inflight"}}));
}

TEST_F(TaskHubTest, IdleHubUsesNoCpu) {
    win32stub::testing::use_real_clock();
    // Real masks and the real clock, so the hub starts its normal worker set.
    win32stub::testing::reset_affinity_masks();
    kx::init_exec_hub();
    // The first 100 ms lets the startup work settle before CPU time is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::clock_t before = std::clock();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double used = static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC;
    // Over one second the idle hub may use less than 20 ms of CPU time.
    EXPECT_LT(used, 0.02) << "CPU seconds used by the idle hub in one second";
}
