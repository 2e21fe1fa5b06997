/*
 * Tests of kx::Timer, with Targets in place of a hub. The timer hands each due task, with its
 * kind, to the post function: kinds from MainQueue up go to queues[kind - MainQueue] and lower
 * kinds to executor_queue. The drain function processes the queue of a given kind. The timer runs
 * on its own thread named TaskQueueTimer plus a per-process number, so the tests poll with 10 s
 * deadlines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kx/tasks/sync_task_queue.h"
#include "kx/tasks/timer.h"
#include "kx/utf8.h"
#include "win32/testing/threads.h"

namespace {

// Timer targets: kinds 3 and 4 go to two queues, kinds 0-2 to a third; the test thread drains them.
struct Targets {
    // Indexed by kind minus MainQueue.
    kx::SyncTaskQueue queues[2];
    kx::SyncTaskQueue executor_queue;
    std::vector<std::uint32_t> posted_kinds;
    std::atomic<int> posts{0};

    // Returns the post function and the drain function, in that order.
    kx::Timer::Targets make() {
        return {[this](std::uint32_t kind, std::function<void()> task) {
                    posted_kinds.push_back(kind);
                    if (kind >= kx::Timer::MainQueue)
                        queues[kind - kx::Timer::MainQueue].push(std::move(task), nullptr, "timer");
                    else
                        executor_queue.push(std::move(task), nullptr, "timer");
                    // Counted once queued, so a test that saw the count can process the task.
                    ++posts;
                },
                [this](std::uint32_t kind) { queues[kind - kx::Timer::MainQueue].process(1e10); }};
    }
};

// Needs an exact match of the whole description, not a prefix.
bool is_live(const std::u16string& description) {
    auto live = win32stub::testing::live_thread_descriptions();
    return std::find(live.begin(), live.end(), description) != live.end();
}

// A new thread names itself once it runs.
bool becomes_live(const std::u16string& description) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!is_live(description) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return is_live(description);
}

// Gives no sign of a timeout, so callers check the condition again themselves.
void wait_until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A timer thread alive now that was not among `before`; empty when there is none.
std::u16string new_timer_thread(const std::vector<std::u16string>& before) {
    for (const auto& description : win32stub::testing::live_thread_descriptions())
        if (description.rfind(u"TaskQueueTimer", 0) == 0 &&
            std::find(before.begin(), before.end(), description) == before.end())
            return description;
    return {};
}

}  // namespace

// Timers made earlier in the process have taken the numbers before these.
TEST(Timer, ThreadsAreNumberedPerProcessAndJoinedOnDestruction) {
    Targets targets;
    std::u16string first_name, second_name;
    {
        const auto before = win32stub::testing::live_thread_descriptions();
        kx::Timer first(targets.make());
        // The assignment inside the condition keeps the name once the new thread appears.
        wait_until([&] { return !(first_name = new_timer_thread(before)).empty(); });
        ASSERT_FALSE(first_name.empty());
        // substr(14) skips the 14 letters of "TaskQueueTimer"; the next timer must take the
        // following number.
        unsigned number = std::stoul(wide_to_utf8(first_name.substr(14).c_str()));
        kx::Timer second(targets.make());
        second_name = u"TaskQueueTimer" + utf8_to_wide(std::to_string(number + 1).c_str());
        EXPECT_TRUE(becomes_live(second_name));
    }
    // Both threads are gone once their timers are destroyed.
    EXPECT_FALSE(is_live(first_name));
    EXPECT_FALSE(is_live(second_name));
}

TEST(Timer, DueEntriesRunPeriodicallyUntilTheirCallbackSaysNo) {
    Targets targets;
    kx::Timer timer(targets.make());
    int runs = 0;
    // Period 0.005 s, id 7. The callback returns false on its third run, which cancels the entry,
    // so later draining finds no more runs.
    timer.add(kx::Timer::MainQueue, 0.005, [&] { return ++runs < 3; }, 7);
    wait_until([&] {
        targets.queues[0].process(1.0);
        return runs == 3;
    });
    EXPECT_EQ(runs, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    targets.queues[0].process(1.0);
    EXPECT_EQ(runs, 3) << "cancelled by its callback";
    timer.remove(7);
}

TEST(Timer, BusyEntryIsNotDispatchedAgain) {
    Targets targets;
    kx::Timer timer(targets.make());
    std::atomic<int> runs{0};
    // The callback always asks to continue. While its first task sits undrained for 30 ms, no
    // second task is posted.
    timer.add(kx::Timer::SecondQueue, 0.002, [&] { return ++runs > 0; }, 1);
    wait_until([&] { return targets.posts.load() > 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(targets.posts, 1) << "its task has not run yet";
    targets.queues[1].process(1.0);
    // After the drain the entry is posted again, but runs stays 1 because the new task has not
    // been drained.
    wait_until([&] { return targets.posts.load() > 1; });
    EXPECT_EQ(runs, 1);
    timer.remove(1);
}

TEST(Timer, RemovingAnEntryWhoseTaskSitsInTheCallersQueueDrainsIt) {
    Targets targets;
    kx::Timer timer(targets.make());
    std::atomic<int> runs{0};
    timer.add(kx::Timer::MainQueue, 0.001, [&] { return ++runs > 0; }, 5);
    wait_until([&] { return !targets.queues[0].empty(); });
    // The entry's task is already in the main queue. remove drains that queue, so the task runs
    // once, and a second remove changes nothing.
    timer.remove(5);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(targets.queues[0].empty());
    timer.remove(5);
}

TEST(Timer, ExecutorKindsGoToTheirTargetAndOtherKindsAreNeverDispatched) {
    Targets targets;
    kx::Timer timer(targets.make());
    std::atomic<int> runs[3] = {};
    for (std::uint32_t kind = 0; kind < 3; ++kind)
        timer.add(kind, 0.002, [&runs, kind] { return ++runs[kind] < 2; }, kind);
    std::atomic<int> stray{0};
    // Kind 9 is never posted. Its callback never runs, and no recorded kind reaches 3.
    timer.add(9, 0.001, [&] { return ++stray > 0; }, 9);
    wait_until([&] {
        targets.executor_queue.process(1.0);
        return runs[0] == 2 && runs[1] == 2 && runs[2] == 2;
    });
    for (auto& r : runs)
        EXPECT_EQ(r, 2);
    timer.remove(9);
    EXPECT_EQ(stray, 0);
    for (std::uint32_t kind : targets.posted_kinds)
        EXPECT_LT(kind, 3u);
}

TEST(Timer, DestructionRemovesEntriesWhoseTasksAreQueued) {
    Targets targets;
    std::atomic<int> runs{0};
    {
        kx::Timer timer(targets.make());
        timer.add(kx::Timer::MainQueue, 0.001, [&] { return ++runs > 0; }, 1);
        wait_until([&] { return !targets.queues[0].empty(); });
    }
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(targets.queues[0].empty());
}
