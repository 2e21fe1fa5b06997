/*
 * Tests the Win32 thread stubs, whose thread ids are Linux task ids. They cover thread creation,
 * handles, exit codes, descriptions mirrored into the kernel thread name, per-thread priority,
 * background mode, memory priority, power throttling and error mode, and affinity and ideal
 * processor within the process and system masks, plus semaphores. The win32stub::testing hooks
 * force creation failures, list the descriptions of running threads, count background transitions
 * and replace the affinity masks. Each fixture's TearDown undoes what its tests change, so later
 * tests start from a new thread's state.
 */
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "win32.h"
#include "win32/testing/threads.h"

namespace {

// A thread function that runs a lambda given by address.
template <class F>
DWORD WINAPI call(LPVOID parameter) {
    // The parameter is the lambda's address, so the lambda must stay alive until the thread has
    // finished calling it.
    return (*static_cast<F*>(parameter))();
}

template <class F>
HANDLE start(F& function, DWORD* id = nullptr) {
    return CreateThread(nullptr, 0, call<F>, &function, 0, id);
}

std::u16string description_of(HANDLE thread) {
    LPWSTR text = nullptr;
    // On success the text is allocated for the caller and released with LocalFree; failure returns
    // a marker text instead of a description.
    if (FAILED(GetThreadDescription(thread, &text)))
        return u"<failed>";
    std::u16string copy(text);
    LocalFree(text);
    return copy;
}

std::string linux_name(DWORD tid) {
    // Reads the kernel's name for that task; getline drops the trailing newline.
    std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

bool is_live(const std::u16string& description) {
    auto live = win32stub::testing::live_thread_descriptions();
    return std::find(live.begin(), live.end(), description) != live.end();
}

}  // namespace

namespace {

class Threads : public ::testing::Test {
protected:
    // Switches the creation-failure hook off even when a test stopped before doing so itself.
    void TearDown() override { win32stub::testing::fail_thread_creation(false); }
};

// The tests change the calling thread's own settings; each goes back to what a new thread has.
class ThreadPriorities : public ::testing::Test {
protected:
    void TearDown() override {
        // Ending background mode is refused when the thread is not in it, so it is attempted only
        // when it is.
        if (win32stub::testing::in_background_mode())
            SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_END);
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
        SetThreadErrorMode(0, nullptr);
    }
};

class ThreadDescriptions : public ::testing::Test {
protected:
    // Saves the kernel name of the test thread, which SetThreadDescription on the calling thread
    // replaces, so that TearDown can restore it.
    void SetUp() override { prctl(PR_GET_NAME, linuxName_); }
    void TearDown() override {
        SetThreadDescription(GetCurrentThread(), u"");
        prctl(PR_SET_NAME, linuxName_);
    }

private:
    // Sixteen bytes, the size prctl uses for the name including its NUL.
    char linuxName_[16] = "";
};

}  // namespace

TEST_F(Threads, RunsFunctionWithItsOwnIdAndReportsExitCode) {
    std::atomic<bool> release{false};
    DWORD seen_id = 0;
    auto body = [&]() -> DWORD {
        seen_id = GetCurrentThreadId();
        while (!release)
            Sleep(1);
        return 42;
    };
    DWORD id = 0;
    HANDLE thread = start(body, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(GetThreadId(thread), id);

    // The body is still spinning, so a short wait times out and the exit code reads STILL_ACTIVE.
    EXPECT_EQ(WaitForSingleObject(thread, 10), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);

    release = true;
    // The handle stays signalled after the thread ends, so the zero-timeout wait succeeds as well;
    // the completed wait also makes seen_id readable here.
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    EXPECT_EQ(seen_id, id);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST_F(Threads, ClosingTheHandleLetsTheThreadRunOn) {
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
    auto body = [&]() -> DWORD {
        while (!release)
            Sleep(1);
        done = true;
        return 0;
    };
    HANDLE thread = start(body);
    // The thread keeps running with no handle open, so the test waits on done instead of on the
    // handle.
    ASSERT_TRUE(CloseHandle(thread));
    release = true;
    while (!done)
        Sleep(1);
}

TEST_F(Threads, CreationFailureAndBadArgumentsGiveNullWithCode) {
    auto body = []() -> DWORD { return 0; };
    win32stub::testing::fail_thread_creation(true);
    SetLastError(0);
    EXPECT_EQ(start(body), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    win32stub::testing::fail_thread_creation(false);

    // A null start routine is refused before any thread is made; the creation-failure hook is
    // already off here.
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Threads, CurrentThreadPseudoHandleIsNoObject) {
    EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
    EXPECT_FALSE(CloseHandle(GetCurrentThread()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The pseudo handle names the calling thread for queries, but it cannot be closed or waited
    // on.
    EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_FAILED);
}

TEST_F(ThreadDescriptions, KeptInFullWhileLinuxNameHoldsFifteenBytes) {
    std::u16string long_name(200, u'x');
    // The name has 202 units: "AsyncBootPipeline-17", 180 x's, then é and 中. The description keeps
    // all of them, while the kernel name keeps only the first 15 bytes, "AsyncBootPipeli".
    long_name.replace(0, 20, u"AsyncBootPipeline-17");
    long_name += u"\u00e9\u4e2d";
    std::atomic<bool> named{false};
    std::atomic<bool> release{false};
    auto body = [&]() -> DWORD {
        SetThreadDescription(GetCurrentThread(), long_name.c_str());
        named = true;
        while (!release)
            Sleep(1);
        return 0;
    };
    DWORD id = 0;
    HANDLE thread = start(body, &id);
    // Waits until the worker has named itself before the name is read from outside.
    while (!named)
        Sleep(1);

    EXPECT_EQ(description_of(thread), long_name);
    EXPECT_EQ(linux_name(id), "AsyncBootPipeli");
    EXPECT_TRUE(is_live(long_name));

    release = true;
    WaitForSingleObject(thread, INFINITE);
    EXPECT_FALSE(is_live(long_name)) << "an ended thread leaves the table";
    EXPECT_EQ(description_of(thread), long_name) << "an open handle still answers";
    CloseHandle(thread);
}

TEST_F(ThreadDescriptions, SetThroughHandleOrOnCallingThread) {
    // Empty because TearDown clears the calling thread's description after every test.
    EXPECT_EQ(description_of(GetCurrentThread()), u"");
    ASSERT_EQ(SetThreadDescription(GetCurrentThread(), u"main \u00fc"), S_OK);
    EXPECT_EQ(description_of(GetCurrentThread()), u"main \u00fc");

    std::atomic<bool> release{false};
    auto body = [&]() -> DWORD {
        while (!release)
            Sleep(1);
        return 0;
    };
    HANDLE thread = start(body);
    EXPECT_EQ(SetThreadDescription(thread, u"worker"), S_OK);
    EXPECT_EQ(description_of(thread), u"worker");
    release = true;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);

    LPWSTR text = nullptr;
    EXPECT_EQ(GetThreadDescription(INVALID_HANDLE_VALUE, &text), E_HANDLE);
    EXPECT_EQ(SetThreadDescription(nullptr, u"x"), E_HANDLE);
}

TEST_F(ThreadPriorities, StoredAndReadBack) {
    // ABOVE_NORMAL is last on purpose: after the refused value 3 the priority must still read as
    // the last one accepted.
    const int valid[] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,  THREAD_PRIORITY_BELOW_NORMAL,
                         THREAD_PRIORITY_NORMAL,       THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL,
                         THREAD_PRIORITY_ABOVE_NORMAL};
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    for (int priority : valid) {
        EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), priority));
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), priority);
    }
    EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 3));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
    // A null handle gives the error return value rather than a priority.
    EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
}

TEST_F(ThreadPriorities, BackgroundModeOnlyForCallingThreadAndOnlyOnce) {
    using win32stub::testing::in_background_mode;
    // The transition counters add up across tests, so only the change since this point is checked.
    const auto before = win32stub::testing::background_transitions();
    EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_END));
    EXPECT_EQ(GetLastError(), ERROR_THREAD_MODE_NOT_BACKGROUND);
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN));
    EXPECT_TRUE(in_background_mode());
    EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN));
    EXPECT_EQ(GetLastError(), ERROR_THREAD_MODE_ALREADY_BACKGROUND);
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_END));
    EXPECT_FALSE(in_background_mode());
    auto transitions = win32stub::testing::background_transitions();
    EXPECT_EQ(transitions.begins - before.begins, 1);
    EXPECT_EQ(transitions.ends - before.ends, 1);

    std::atomic<bool> release{false};
    auto body = [&]() -> DWORD {
        while (!release)
            Sleep(1);
        return 0;
    };
    HANDLE thread = start(body);
    // Background mode can only be entered by the calling thread, not through another thread's
    // handle.
    EXPECT_FALSE(SetThreadPriority(thread, THREAD_MODE_BACKGROUND_BEGIN));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    release = true;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

TEST_F(ThreadPriorities, MemoryPriorityAndThrottlingStoredAndChecked) {
    MEMORY_PRIORITY_INFORMATION memory{2};
    EXPECT_TRUE(SetThreadInformation(GetCurrentThread(), ThreadMemoryPriority, &memory, sizeof memory));
    memory.MemoryPriority = 0;
    EXPECT_TRUE(GetThreadInformation(GetCurrentThread(), ThreadMemoryPriority, &memory, sizeof memory));
    EXPECT_EQ(memory.MemoryPriority, 2u);
    memory.MemoryPriority = 6;
    // Priority 6 is refused; only the result is checked, not an error code.
    EXPECT_FALSE(SetThreadInformation(GetCurrentThread(), ThreadMemoryPriority, &memory, sizeof memory));

    THREAD_POWER_THROTTLING_STATE on{THREAD_POWER_THROTTLING_CURRENT_VERSION, THREAD_POWER_THROTTLING_EXECUTION_SPEED,
                                     THREAD_POWER_THROTTLING_EXECUTION_SPEED};
    EXPECT_TRUE(SetThreadInformation(GetCurrentThread(), ThreadPowerThrottling, &on, sizeof on));
    THREAD_POWER_THROTTLING_STATE read{};
    EXPECT_TRUE(GetThreadInformation(GetCurrentThread(), ThreadPowerThrottling, &read, sizeof read));
    EXPECT_EQ(read.ControlMask, THREAD_POWER_THROTTLING_EXECUTION_SPEED);
    EXPECT_EQ(read.StateMask, THREAD_POWER_THROTTLING_EXECUTION_SPEED);
    // A StateMask bit that lies outside ControlMask makes the setting invalid.
    THREAD_POWER_THROTTLING_STATE state_outside_control{THREAD_POWER_THROTTLING_CURRENT_VERSION, 0, 1};
    EXPECT_FALSE(
        SetThreadInformation(GetCurrentThread(), ThreadPowerThrottling, &state_outside_control, sizeof on));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ThreadPriorities, ErrorModeIsPerThread) {
    DWORD old = 99;
    EXPECT_TRUE(SetThreadErrorMode(SEM_FAILCRITICALERRORS, &old));
    EXPECT_EQ(old, 0u);
    EXPECT_EQ(GetThreadErrorMode(), SEM_FAILCRITICALERRORS);
    DWORD other = 99;
    // A thread started with std::thread still begins with error mode 0, so the mode set here
    // belongs to this thread alone.
    std::thread([&] { other = GetThreadErrorMode(); }).join();
    EXPECT_EQ(other, 0u);
}

class Processors : public testing::Test {
protected:
    void TearDown() override {
        // Puts the real masks back and clears the stored affinity and ideal processor so later
        // tests see the real process.
        win32stub::testing::reset_affinity_masks();
        win32stub::testing::reset_thread_placement();
    }
};

TEST_F(Processors, RealProcessMaskMatchesTheKernelsAllowedList) {
    std::ifstream status("/proc/self/status");
    std::string line;
    unsigned long long allowed = 0;
    while (std::getline(status, line))
        if (line.rfind("Cpus_allowed:", 0) == 0) {
            // The hex value may have commas and blanks between its words, for example
            // "ff,ffffffff", and they are stripped before parsing.
            std::string hex = line.substr(line.find(':') + 1);
            hex.erase(std::remove_if(hex.begin(), hex.end(), [](char c) { return c == ',' || c == ' ' || c == '\t'; }),
                      hex.end());
            // Keeps the last 16 hex digits, the low 64 CPUs, which is all that fits in an unsigned
            // long long.
            if (hex.size() > 16)
                hex = hex.substr(hex.size() - 16);
            allowed = std::stoull(hex, nullptr, 16);
        }
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    EXPECT_EQ(process, allowed);
    EXPECT_EQ(process & ~system, 0u);
}

TEST_F(Processors, TestMasksDriveProcessorInformation) {
    // The system mask 0b1111'0111 has seven bits set, so seven single-processor core entries are
    // expected, and together they must cover that mask.
    win32stub::testing::set_affinity_masks(0b0110, 0b1111'0111);
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    EXPECT_EQ(process, 0b0110u);
    EXPECT_EQ(system, 0b1111'0111u);
    EXPECT_FALSE(GetProcessAffinityMask(nullptr, &process, &system));

    DWORD length = 0;
    // A null buffer fails with ERROR_INSUFFICIENT_BUFFER but still reports the byte length that is
    // needed.
    EXPECT_FALSE(GetLogicalProcessorInformation(nullptr, &length));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_EQ(length, 7 * sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> entries(7);
    ASSERT_TRUE(GetLogicalProcessorInformation(entries.data(), &length));
    DWORD_PTR seen = 0;
    for (auto& entry : entries) {
        EXPECT_EQ(entry.Relationship, RelationProcessorCore);
        EXPECT_EQ(std::popcount(entry.ProcessorMask), 1);
        seen |= entry.ProcessorMask;
    }
    EXPECT_EQ(seen, system);
}

TEST_F(Processors, AffinityAndIdealProcessorStayWithinMasks) {
    win32stub::testing::set_affinity_masks(0b0110, 0xFF);
    // Each call returns the previous mask: a thread starts with the process mask 0b0110, then
    // holds 0b0010. Bit 0b1000 lies outside the process mask and is refused, and a zero mask is
    // refused too.
    EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), 0b0010), 0b0110u);
    EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), 0b0100), 0b0010u);
    EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), 0b1000), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), 0), 0u);

    // The first call returns the previous ideal processor, 0. Processor 3 is accepted although bit
    // 3 is outside the process mask, and MAXIMUM_PROCESSORS only queries the current value, 3,
    // without changing it. Processor 8 is past the eight processors of 0xFF and gets -1.
    EXPECT_EQ(SetThreadIdealProcessor(GetCurrentThread(), 3), 0u);
    EXPECT_EQ(SetThreadIdealProcessor(GetCurrentThread(), MAXIMUM_PROCESSORS), 3u);
    PROCESSOR_NUMBER number{};
    ASSERT_TRUE(GetThreadIdealProcessorEx(GetCurrentThread(), &number));
    EXPECT_EQ(number.Number, 3);
    EXPECT_EQ(SetThreadIdealProcessor(GetCurrentThread(), 8), static_cast<DWORD>(-1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Semaphores, CountsWaitsAndRefusesOverflow) {
    HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 3, nullptr);
    ASSERT_NE(semaphore, nullptr);
    // The single initial count is taken at once, so the next wait times out.
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 20), WAIT_TIMEOUT);

    LONG previous = -1;
    // The count goes from 0 to 2 and previous reports 0. Another 2 would make 4, above the maximum
    // of 3, so it is refused and previous is left alone.
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 2, &previous));
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    EXPECT_EQ(previous, 0) << "a refused release reports nothing";
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Exactly the two released counts can be taken before a wait times out again.
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(semaphore));

    struct Bad {
        LONG initial, maximum;
    };
    // A zero maximum, a negative initial count and an initial count above the maximum are each
    // refused.
    for (Bad bad : {Bad{0, 0}, Bad{-1, 2}, Bad{3, 2}}) {
        EXPECT_EQ(CreateSemaphoreW(nullptr, bad.initial, bad.maximum, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST(Semaphores, ReleaseOfNWakesNBlockedWaiters) {
    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 100, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(semaphore, 5000) == WAIT_OBJECT_0)
                ++woken;
        });
    // Gives the four waiters time to block; none may wake before a release.
    Sleep(20);
    EXPECT_EQ(woken, 0);
    ReleaseSemaphore(semaphore, 3, nullptr);
    while (woken < 3)
        Sleep(1);
    // After three have woken, a pause checks that the fourth stays blocked until the next single
    // release.
    Sleep(20);
    EXPECT_EQ(woken, 3);
    ReleaseSemaphore(semaphore, 1, nullptr);
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken, 4);
    CloseHandle(semaphore);
}
