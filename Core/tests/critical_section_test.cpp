/*
 * Checks that kx::CriticalSection can be entered again by its owner and works with std::lock_guard
 * and std::unique_lock. Two enters need two leaves before another thread gets in, and unique_lock
 * misuse throws std::system_error with the standard codes. Also checks that WinHandle events stay
 * signalled and that close can be repeated.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "kx/critical_section.h"
#include "kx/win_handle.h"

TEST(CriticalSection, EnteredTwiceAndLeftTwiceIsFreeForOthers) {
    kx::CriticalSection section;
    section.enter();
    section.enter();
    section.leave();
    section.leave();

    std::atomic<bool> entered{false};
    std::thread other([&] {
        // Had the section stayed held after the two leaves, this lock would block and the join
        // would never return.
        std::lock_guard lock(section);
        entered = true;
    });
    other.join();
    EXPECT_TRUE(entered);
}

TEST(CriticalSection, ScopedLockMisuseThrowsSystemError) {
    std::unique_lock<kx::CriticalSection> empty;
    try {
        // A unique_lock with no mutex throws operation_not_permitted on lock.
        empty.lock();
        FAIL();
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::operation_not_permitted);
    }

    kx::CriticalSection section;
    std::unique_lock lock(section);
    try {
        // Locking a unique_lock that already owns the section throws resource_deadlock_would_occur
        // instead of entering a second time.
        lock.lock();
        FAIL();
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::resource_deadlock_would_occur);
    }
}

TEST(WinHandle, EventIsManualResetAndClosesOnce) {
    auto event = kx::WinHandle::make_event(false);
    ASSERT_TRUE(event.valid());
    std::thread setter([&] { SetEvent(event.get()); });
    event.wait();
    event.wait();  // still signalled: manual reset
    setter.join();
    event.close();
    EXPECT_FALSE(event.valid());
    // Closing an already closed handle is expected to do nothing.
    event.close();
}
