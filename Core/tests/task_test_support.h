// Helpers of the task-system tests.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "kx/object_pool.h"
#include "win32/testing/threads.h"

// True when every task of the group is done.
inline bool group_done(const kx::SharedGroupBarrier::Handle& barrier) {
    return barrier->wait_until(std::chrono::steady_clock::now());
}

inline int count_live_threads_named(const std::u16string& prefix) {
    auto live = win32stub::testing::live_thread_descriptions();
    return static_cast<int>(std::count_if(live.begin(), live.end(), [&](const std::u16string& d) {
        return d.rfind(prefix, 0) == 0;
    }));
}

// New threads name themselves once they run; give them a moment to reach the expected count.
inline int live_threads_named(const std::u16string& prefix, int expected = 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int count = count_live_threads_named(prefix);
    while (count < expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = count_live_threads_named(prefix);
    }
    return count;
}
