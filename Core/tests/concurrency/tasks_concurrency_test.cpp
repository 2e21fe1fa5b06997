/*
 * Stresses the task system from many threads. The first test has four spinning workers drain one
 * LaneExecutor. The second has an ExecHubThreadPool serve a fixed executor while a churner thread
 * keeps creating and dropping extra ones. The third has a TaskHub take posts of every kind plus
 * two timers, then destroys it with work still queued. Each test counts task runs in atomics and
 * waits on a shared group before checking the totals.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kx/tasks/exec_hub.h"
#include "kx/tasks/lane_executor.h"
#include "kx_private/task_hub.h"
#include "win32/testing/threads.h"

namespace {

constexpr int kProducers = 6;
constexpr int kPerProducer = 1500;

// Starts count threads, hands each its index from 0 to count - 1, and joins them all. When it
// returns, every producer has finished pushing.
template <class F>
void run_threads(int count, F body) {
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back(body, i);
    for (auto& thread : threads)
        thread.join();
}

}  // namespace

TEST(TasksConcurrency, LaneExecutorRunsEveryPushedTaskOnceAcrossWorkers) {
    kx::Ptr<LaneExecutor> executor(new LaneExecutor("stress"));
    auto group = kx::SharedGroupBarrier::create("stress");
    // There is one counter per task, and the index p * kPerProducer + i is unique for each. For
    // example, producer 2's task 7 uses 2 * 1500 + 7 = 3007. A count of 0 means a lost task and 2
    // means a task that ran twice.
    std::vector<std::atomic<int>> seen(kProducers * kPerProducer);
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            // Workers poll run_one and yield whenever it finds nothing. They leave only after stop
            // is set.
            while (!stop)
                if (!executor->run_one("worker"))
                    std::this_thread::yield();
        });
    run_threads(kProducers, [&](int p) {
        for (int i = 0; i < kPerProducer; ++i) {
            int index = p * kPerProducer + i;
            // index % 6 spreads the tasks over priorities 0 to 5.
            executor->push([&seen, index] { ++seen[index]; }, static_cast<kx::AsyncTaskPriority>(index % 6), group,
                           "t");
        }
    });
    // Both the group and the executor are waited on before stop is set, so no worker quits while
    // tasks remain.
    group->wait();
    executor->wait();
    stop = true;
    for (auto& worker : workers)
        worker.join();
    for (auto& count : seen)
        ASSERT_EQ(count.load(), 1);
}

TEST(TasksConcurrency, PoolServesProducersWhileExecutorsComeAndGo) {
    kx::ExecHubThreadPool pool("stress");
    auto binding = kx::make_lane_executor(pool.hub(), "main");
    pool.start(4, kx::thread::Normal, "Stress");
    auto group = kx::SharedGroupBarrier::create("stress");
    std::atomic<int> runs{0};
    std::atomic<bool> churn{true};
    std::thread churner([&] {
        while (churn) {
            auto extra = kx::make_lane_executor(pool.hub(), "extra");
            // Each pass gives a new executor one task, wakes the hub and waits for it before the
            // binding goes. runs therefore ends above the producers' 9000, which is why the check
            // is EXPECT_GE.
            static_cast<LaneExecutor*>(extra.executor.get())->push([&runs] { ++runs; }, 3, group, "extra");
            extra.wake(extra.hub, 1);
            extra.executor->wait();
        }
    });
    run_threads(kProducers, [&](int) {
        for (int i = 0; i < kPerProducer; ++i) {
            static_cast<LaneExecutor*>(binding.executor.get())
                ->push([&runs] { ++runs; }, static_cast<kx::AsyncTaskPriority>(i % 5), group, "t");
            binding.wake(binding.hub, 1);
        }
    });
    // Churning stops only after run_threads has returned, so extra executors come and go during
    // the whole production phase.
    churn = false;
    churner.join();
    group->wait();
    EXPECT_GE(runs.load(), kProducers * kPerProducer);
    pool.stop();
    binding = kx::HubBinding{};
}

TEST(TasksConcurrency, HubTakesPostsFromEveryThreadAndShutsDownWithWorkInFlight) {
    // Sets both stub affinity masks to the low four bits; reset_affinity_masks restores them at
    // the end.
    win32stub::testing::set_affinity_masks(0b1111, 0b1111);
    std::atomic<int> runs{0};
    auto group = kx::SharedGroupBarrier::create("hub");
    {
        kx::TaskHub hub;
        std::atomic<int> timer_runs{0};
        // Both timers share timer_runs. The general one stops returning true once the counter
        // reaches 20, and the main-queue one continues until 40. Timer 2 is removed explicitly
        // before the hub is destroyed.
        hub.timer().add(kx::Timer::General, 0.001, [&] { return ++timer_runs < 20; }, 1);
        hub.timer().add(kx::Timer::MainQueue, 0.001, [&] { return ++timer_runs < 40; }, 2);
        std::atomic<int> producers_done{0};
        std::thread main_thread([&] {
            while (producers_done < kProducers)
                hub.process_main_queue(0.001);
            // After all producers finish, one last call with a budget of 1e10 drains whatever is
            // still on the main queue.
            hub.process_main_queue(1e10);
        });
        run_threads(kProducers, [&](int p) {
            for (int i = 0; i < 500; ++i) {
                // (p + i) % 4 rotates through the four post kinds. Each producer's 500 posts split
                // evenly, 125 per kind, so each kind gets 750 of the 3000.
                switch ((p + i) % 4) {
                case 0: hub.post_general([&] { ++runs; }, group, "g"); break;
                case 1: hub.post_general_urgent([&] { ++runs; }, group, "u"); break;
                case 2: hub.post_io([&] { ++runs; }, group, "io"); break;
                default: hub.post_main([&] { ++runs; }, group, "m"); break;
                }
            }
            ++producers_done;
        });
        main_thread.join();
        group->wait();
        EXPECT_EQ(runs, kProducers * 500);
        // These 200 posts have no group and are never waited on, so they are still pending when
        // the hub goes out of scope.
        for (int i = 0; i < 200; ++i)
            hub.post_general([&] { ++runs; }, nullptr, "left over");
        hub.remove_timer(2);
    }
    // Destroying the hub with work in flight must leave no thread alive in the stub.
    EXPECT_EQ(win32stub::testing::live_thread_descriptions().size(), 0u);
    win32stub::testing::reset_affinity_masks();
}
