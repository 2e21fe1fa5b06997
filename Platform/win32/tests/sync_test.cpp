/*
 * Checks the Win32 synchronisation stubs against Windows behaviour: a critical section can be
 * entered again by its owner and excludes other threads, manual-reset events stay signalled while
 * auto-reset ones clear after one wait, an infinite wait returns once another thread signals, and
 * null or invalid handles are refused.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "win32.h"

// The owner enters twice, so it has to leave twice before the other thread can get in.
TEST(CriticalSection, OwnerMayEnterAgainAndOthersWaitUntilFullyLeft) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);

    std::atomic<bool> other_got_it{false};
    std::thread other([&] {
        EnterCriticalSection(&cs);
        other_got_it = true;
        LeaveCriticalSection(&cs);
    });
    // After one leave the owner still holds one entry, so for the next 20 ms the other thread must
    // stay blocked.
    LeaveCriticalSection(&cs);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(other_got_it);
    LeaveCriticalSection(&cs);
    // The second leave releases the section, and joining makes the other thread's write visible
    // here.
    other.join();
    EXPECT_TRUE(other_got_it);
    DeleteCriticalSection(&cs);
}

TEST(Event, ManualResetStaysSignalledAutoResetWakesOnce) {
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(manual, nullptr);

    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    SetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 10), WAIT_TIMEOUT);

    // Created with the initial state signalled, so the first wait succeeds and also resets the
    // event, and the second wait times out.
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);

    EXPECT_TRUE(CloseHandle(manual));
    EXPECT_TRUE(CloseHandle(automatic));
}

TEST(Event, WaitInfiniteReturnsWhenAnotherThreadSets) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        SetEvent(event);
    });
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    setter.join();
    CloseHandle(event);
}

TEST(Handles, InvalidHandlesAreRefusedWithErrorCode) {
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // No last-error code is checked for these two calls, only the failing results.
    EXPECT_FALSE(SetEvent(nullptr));
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}
