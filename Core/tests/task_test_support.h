// Helpers of the task-system tests.
#pragma once

#include <chrono>

#include "kx/object_pool.h"

// True when every task of the group is done.
inline bool group_done(const kx::SharedGroupBarrier::Handle& barrier) {
    return barrier->wait_until(std::chrono::steady_clock::now());
}
