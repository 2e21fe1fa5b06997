// Executors: task queues that worker threads pull from, intrusively counted and held through
// kx::Ptr<kx::Executor>. Tasks may belong to a group barrier of their submitter.
#pragma once

#include <cstdint>
#include <functional>

#include "kx/object_pool.h"
#include "kx/ptr.h"
#include "kx/shared.h"

namespace kx {

// The lane of a task: 0 is the most urgent, 4 the least; larger values go to lane 4.
using AsyncTaskPriority = std::uint32_t;

class Executor : public SharedLite {
public:
    virtual ~Executor() = default;
    // Drops every queued task without running it and waits until none is in flight.
    virtual void drain() = 0;
    // Blocks until no task is in flight.
    virtual void wait() = 0;
    // As wait, for at most that long; true when no task is in flight.
    virtual bool wait_for(std::int64_t microseconds) = 0;
    // Runs one task of the most urgent lane that has one; true when a task was taken.
    virtual bool run_one(const char* caller) = 0;
    virtual bool run_one_from_lane(std::uint32_t lane, const char* caller) = 0;
};

class BandedExecutor : public Executor {
public:
    // Any thread may push. The function and the barrier handle are taken over.
    virtual void push(std::function<void()> function, AsyncTaskPriority priority, SharedGroupBarrier::Handle barrier,
                      const char* name) = 0;
    virtual void push_task(void (*function)(void*), void* argument, AsyncTaskPriority priority,
                           SharedGroupBarrier::Handle barrier, const char* name) = 0;
};

using ExecutorPtr = Ptr<Executor, DefaultDeleter>;

}  // namespace kx
