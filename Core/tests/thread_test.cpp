/*
 * Tests of kx::thread::Thread on a Win32 stub. Each thread starts with a ThreadInfo and a name,
 * waits until its constructor has returned, and then reads back from the OS what was applied.
 * Meanwhile the debug line announcing the creation is captured and compared. Other tests cover the
 * shorter constructors, background mode at idle priority, description length, moving and joining,
 * failed creation, policy callbacks, processor counts, thread ids, and gating by OS version.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "kx/thread.h"
#include "win32/errors.h"
#include "win32/testing/console.h"
#include "win32/testing/debug.h"
#include "win32/testing/os_version.h"
#include "win32/testing/threads.h"
#include "win32/threads.h"

namespace {

using kx::thread::Thread;
using kx::thread::ThreadInfo;

// What a started thread sees of itself once its creator has applied the info.
struct Seen {
    int priority = 0;
    ULONG memory_priority = 0;
    // Both ControlMask and StateMask are compared, because each throttling setting gives its own
    // pair.
    THREAD_POWER_THROTTLING_STATE throttling{};
    DWORD_PTR affinity = 0;
    std::u16string description;
    bool background = false;
};

// Every value is read from the calling thread, so it must run on the thread under test.
Seen look_at_myself() {
    Seen seen;
    seen.priority = GetThreadPriority(GetCurrentThread());
    MEMORY_PRIORITY_INFORMATION memory{};
    GetThreadInformation(GetCurrentThread(), ThreadMemoryPriority, &memory, sizeof memory);
    seen.memory_priority = memory.MemoryPriority;
    GetThreadInformation(GetCurrentThread(), ThreadPowerThrottling, &seen.throttling, sizeof seen.throttling);
    // Setting the whole process mask answers the mask the thread had.
    DWORD_PTR process = 0, system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
    seen.affinity = SetThreadAffinityMask(GetCurrentThread(), process);
    LPWSTR text = nullptr;
    if (SUCCEEDED(GetThreadDescription(GetCurrentThread(), &text))) {
        seen.description = text;
        LocalFree(text);
    }
    seen.background = win32stub::testing::in_background_mode();
    return seen;
}

// Starts a thread that records what it sees after its creator is done with it.
Seen run_and_look(const ThreadInfo& info, const char* name) {
    // `created` keeps the new thread from looking before its creator has applied the info. `seen`
    // is read only after join, which orders the two accesses.
    std::atomic<bool> created{false};
    Seen seen;
    Thread thread(
        [&] {
            while (!created)
                std::this_thread::yield();
            seen = look_at_myself();
        },
        info, name);
    created = true;
    thread.join();
    return seen;
}

std::string debug_text() {
    std::u16string wide = win32stub::testing::take_debug_output();
    // Narrows each UTF-16 unit to a char, which is exact for the ASCII lines compared here.
    return std::string(wide.begin(), wide.end());
}

class Threads : public testing::Test {
protected:
    void SetUp() override {
        // Four usable processors out of eight, which is why threads without an affinity report
        // 0b1111.
        win32stub::testing::set_affinity_masks(0b1111, 0b1111'1111);
        win32stub::testing::capture_debug_output(true);
    }
    void TearDown() override {
        win32stub::testing::capture_debug_output(false);
        win32stub::testing::reset_affinity_masks();
    }
};

}  // namespace

TEST_F(Threads, InfoIsAppliedAndAnnounced) {
    struct Case {
        ThreadInfo info;
        const char* name;
        const char* line;
        int priority;
        ULONG memory_priority;
        ULONG throttle_control, throttle_state;
        DWORD_PTR affinity;
    };
    // Info fields are priority, memory priority, throttling, affinity and ideal core. The
    // announced priority is the kx level (AboveNormal 3, TimeCritical 4, BelowNormal 1). The OS
    // priorities are 1, 15 and -1, and the unknown 7 leaves the thread at 0. Memory 9 leaves the
    // thread at 5. Throttling 1 gives control 1 and state 1, 0 gives 1 and 0, and 2 gives 0 and 0.
    // An ideal core of -1 is announced as 0, and affinity 0 keeps the process mask.
    const Case cases[] = {
        {{kx::thread::AboveNormal, 2, 1, 0b110, 2}, "worker",
         "created thread 'worker' (priority:3 mem:2 throttling:1 idealCore:2 affinity:110)\n", 1, 2, 1, 1, 0b110},
        {{kx::thread::TimeCritical, 5, 0, 0, -1}, "t",
         "created thread 't' (priority:4 mem:5 throttling:0 idealCore:0 affinity:0)\n", 15, 5, 1, 0, 0b1111},
        {{kx::thread::BelowNormal, 9, 2, 0, -1}, "b",
         "created thread 'b' (priority:1 mem:9 throttling:2 idealCore:0 affinity:0)\n", -1, 5, 0, 0, 0b1111},
        {{7, 5, 2, 0, 3}, "odd", "created thread 'odd' (priority:7 mem:5 throttling:2 idealCore:3 affinity:0)\n", 0, 5,
         0, 0, 0b1111},
        // Without a name no affinity is set, even when the info carries one.
        {{kx::thread::Normal, 5, 2, 0b10, -1}, nullptr,
         "created thread 'unnamed' (priority:2 mem:5 throttling:2 idealCore:0 affinity:0)\n", 0, 5, 0, 0, 0b1111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Seen seen = run_and_look(c.info, c.name);
        EXPECT_EQ(debug_text(), c.line);
        EXPECT_EQ(seen.priority, c.priority);
        EXPECT_EQ(seen.memory_priority, c.memory_priority);
        EXPECT_EQ(seen.throttling.ControlMask, c.throttle_control);
        EXPECT_EQ(seen.throttling.StateMask, c.throttle_state);
        EXPECT_EQ(seen.affinity, c.affinity);
        EXPECT_FALSE(seen.background);
    }
}

TEST_F(Threads, ShortConstructorsUseDefaults) {
    std::atomic<int> runs{0};
    // One form takes priority, affinity and name, the other only affinity and name. The lines show
    // the defaults: mem 5, throttling 2, idealCore 0, and priority 2 for the shorter form.
    Thread a([&] { ++runs; }, kx::thread::Idle, 0b1, "a");
    Thread b([&] { ++runs; }, 0b10, "b");
    a.join();
    b.join();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(debug_text(),
              "created thread 'a' (priority:0 mem:5 throttling:2 idealCore:0 affinity:1)\n"
              "created thread 'b' (priority:2 mem:5 throttling:2 idealCore:0 affinity:10)\n");
}

TEST_F(Threads, IdleThreadRunsInBackgroundModeAndLeavesIt) {
    // Counting from a snapshot attributes exactly one begin and one end of background mode to this
    // thread.
    auto before = win32stub::testing::background_transitions();
    Seen seen = run_and_look({kx::thread::Idle, 5, 2, 0, -1}, "idle");
    EXPECT_TRUE(seen.background);
    EXPECT_EQ(seen.priority, THREAD_PRIORITY_IDLE);
    auto transitions = win32stub::testing::background_transitions();
    EXPECT_EQ(transitions.begins - before.begins, 1);
    EXPECT_EQ(transitions.ends - before.ends, 1);
}

TEST_F(Threads, DescriptionIsTheNameCutTo127Characters) {
    std::string long_name(200, 'n');
    long_name[0] = 'L';
    // Of the 200 characters, 127 are kept: the leading L and 126 n's.
    Seen seen = run_and_look({}, long_name.c_str());
    EXPECT_EQ(seen.description, std::u16string(u"L") + std::u16string(126, u'n'));

    // The UTF-8 name is converted, so the two bytes of é become one UTF-16 unit.
    seen = run_and_look({}, "Pipeline \xc3\xa9");
    EXPECT_EQ(seen.description, u"Pipeline \u00e9");
}

TEST_F(Threads, ThreadsAreMovableAndJoinOnce) {
    // A default Thread is not joinable, and joining it has no effect.
    Thread empty;
    EXPECT_FALSE(empty.joinable());
    empty.join();

    std::atomic<bool> ran{false};
    Thread first([&] { ran = true; }, 0, "first");
    // The move carries the handle and the name; the source is left not joinable, and a second join
    // has no effect.
    Thread moved(std::move(first));
    EXPECT_FALSE(first.joinable());
    EXPECT_TRUE(moved.joinable());
    EXPECT_EQ(moved.name(), "first");
    moved.join();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(moved.joinable());
    moved.join();
}

TEST_F(Threads, FailedCreationRaisesAndDropsTheFunction) {
    auto payload = std::make_shared<int>(1);
    // The stub makes creation fail. The constructor must throw system_error with code
    // ERROR_INVALID_HANDLE, which is 6.
    win32stub::testing::fail_thread_creation(true);
    try {
        Thread thread([payload] {}, 0, "never");
        ADD_FAILURE() << "no exception";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), static_cast<int>(ERROR_INVALID_HANDLE));
        EXPECT_THAT(error.what(), testing::HasSubstr("Error on check if thread is joinable with code 6."));
    }
    win32stub::testing::fail_thread_creation(false);
    // A use_count of 1 shows that the thread function was destroyed, not kept.
    EXPECT_EQ(payload.use_count(), 1);
}

TEST_F(Threads, PolicyHearsCreationAndJoinWithTheThreadId) {
    struct Policy : kx::thread::IThreadPolicy {
        std::string created_name;
        std::uint32_t created = 0, joined = 0;
        std::uint32_t priority = 0;
        bool threadInfos(std::vector<ThreadInfo>&, std::uint32_t, int) override { return false; }
        void onThreadCreated(const char* name, const ThreadInfo* info, std::uint32_t id) override {
            created_name = name;
            priority = info->priority;
            created = id;
        }
        void onThreadJoined(std::uint32_t id) override { joined = id; }
        int workerCount(int fallback) override { return fallback; }
        int ioWorkerCount(int fallback) override { return fallback; }
    };
    auto owned = std::make_unique<Policy>();
    Policy* policy = owned.get();
    // set_thread_policy takes ownership, so the test keeps a raw pointer to inspect. It clears the
    // policy at the end so later threads run without it.
    kx::thread::set_thread_policy(std::move(owned));

    std::uint32_t id = 0;
    Thread thread([&] { id = kx::thread::current_id(); }, kx::thread::AboveNormal, 0, "heard");
    thread.join();
    EXPECT_EQ(policy->created_name, "heard");
    EXPECT_EQ(policy->priority, kx::thread::AboveNormal);
    // The id given to the policy at creation and at join equals the id the thread saw for itself.
    EXPECT_EQ(policy->created, id);
    EXPECT_EQ(policy->joined, id);
    kx::thread::set_thread_policy(nullptr);
}

TEST(ProcessorCounts, FromTheMasks) {
    win32stub::testing::set_affinity_masks(0b1111'0000'1111, 0b0011'1111'1111);
    // Ten bits are set in the system mask. Six usable processors match the six bits that the
    // process mask shares with it.
    EXPECT_EQ(kx::thread::logical_processor_count(), 10);
    EXPECT_EQ(kx::thread::usable_processor_count(), 6);
    win32stub::testing::set_affinity_masks(0b1, 0b1);
    EXPECT_EQ(kx::thread::usable_processor_count(), 1);
    // Changing the masks leaves the logical count at 10, because it was computed once.
    EXPECT_EQ(kx::thread::logical_processor_count(), 10) << "computed once";
    win32stub::testing::reset_affinity_masks();
}

TEST(ProcessorCounts, Popcount) {
    struct Case {
        std::uint64_t mask;
        int bits;
    };
    // Covers no bits, the lowest bit, the highest of 64, all bits, and a scattered mask.
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{0x8000'0000'0000'0000, 1}, Case{~0ull, 64}, Case{0xF0F0, 8}})
        EXPECT_EQ(kx::thread::popcount(c.mask), c.bits) << c.mask;
}

TEST(ThreadId, StableOnOneThreadAndDistinctAcrossThreads) {
    auto mine = kx::thread::current_id();
    EXPECT_EQ(kx::thread::current_id(), mine);
    std::uint32_t other = 0;
    std::thread([&] { other = kx::thread::current_id(); }).join();
    // Another thread's id is nonzero and differs from this thread's id.
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mine);
}

TEST_F(Threads, MemoryPriorityAndThrottlingNeedWindows8) {
    struct Case {
        DWORD major, minor;
        WORD service_pack;
        bool applied;
    } cases[] = {{6, 1, 1, false}, {6, 2, 0, true}, {10, 0, 0, true}};
    ThreadInfo info;
    info.memory_priority = 2;
    info.power_throttling = 1;
    win32stub::testing::capture_console_output(true);
    win32stub::testing::set_console_is_terminal(0);
    for (const auto& c : cases) {
        win32stub::testing::set_os_version(c.major, c.minor, c.service_pack);
        Seen seen = run_and_look(info, "versioned");
        std::string console = win32stub::testing::take_console_output();
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        // Applied means the memory priority reads back as 2 and the throttling state is nonzero.
        EXPECT_EQ(seen.memory_priority == 2, c.applied);
        EXPECT_EQ(seen.throttling.StateMask != 0, c.applied);
        if (c.applied) {
            EXPECT_EQ(console, "");
        } else {
            // On Windows 7 each skipped setting prints one warning naming the thread.
            EXPECT_THAT(console, testing::MatchesRegex(
                                     ".*WARNING KXCORESTATIC .*: memory priority cannot be set for thread [0-9]+l on "
                                     "Windows 7\n.*WARNING KXCORESTATIC .*: throttling cannot be set for thread "
                                     "[0-9]+l on Windows 7\n"));
        }
    }
    win32stub::testing::reset_os_version();
    win32stub::testing::capture_console_output(false);
}
