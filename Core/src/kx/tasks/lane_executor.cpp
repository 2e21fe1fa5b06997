/*
 * Runs pushed tasks from five concurrent queues, serving lane 0 first. Each task lives in a pool
 * slot and is owned by a unique_ptr whose deleter settles it. push counts the task in the
 * in-flight barrier and in its optional group barrier. Dropping the Item, whether the task ran or
 * was discarded, undoes both counts and frees the slot. While draining_ is set, new pushes are
 * refused and dequeued tasks are dropped unrun; drain and the destructor rely on this to empty the
 * lanes before they wait.
 */
#include "kx/tasks/lane_executor.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "kx/assert.h"

namespace {

// Priorities past the last lane fall into it: 7 gives lane 4.
kx::AsyncTaskPriority clamp_lane(std::uint32_t lane) {
    return std::min<std::uint32_t>(lane, LaneExecutor::kLanes - 1);
}

}  // namespace

// Runs whenever an Item is reset or destroyed, whether its task ran, threw or was dropped unrun.
void LaneExecutor::TaskDeleter::operator()(ExecutorTask* task) const {
    if (task->barrier)
        task->barrier->done();
    task->~ExecutorTask();
    executor->pool_.release(task);
    // Last: once the count is 0 a waiter may destroy the executor, so nothing of it is touched afterwards.
    executor->in_flight_->done();
}

LaneExecutor::LaneExecutor(const char* name)
    : name_(name ? name : ""),
      in_flight_(kx::SharedGroupBarrier::create("LaneExecutor Barrier")),
      pool_("ExecutorTask", sizeof(ExecutorTask), 1024) {
    if (!in_flight_)
        throw std::bad_alloc();
}

LaneExecutor::~LaneExecutor() {
    // A deadline of now only polls whether the count is already zero; it does not wait.
    if (!in_flight_->wait_until(std::chrono::steady_clock::now()))
        KX_ASSERT_MSG(false, "~LaneExecutor(%s): tasks still inflight", name_.c_str());
    // Queued tasks hold the in-flight count up; drop them and let running ones finish before anything is freed.
    drain();
}

void LaneExecutor::push(std::function<void()> function, kx::AsyncTaskPriority priority, kx::SharedGroupBarrier::Handle barrier,
                        const char* name) {
    // During a drain a pushed task is discarded without a word: its function is destroyed unrun
    // and no barrier is joined.
    if (draining_.load(std::memory_order_acquire))
        return;
    void* slot = pool_.acquire();
    if (!slot)
        throw std::bad_alloc();
    auto* task = new (slot) ExecutorTask;
    task->barrier = std::move(barrier);
    if (task->barrier)
        task->barrier->add();
    // Names are cut to 128 bytes, which fits the 129-byte buffer with its terminator and the uint8
    // length.
    size_t length = name ? std::min<size_t>(std::strlen(name), 128) : 0;
    std::memcpy(task->name, name ? name : "", length);
    task->name[length] = 0;
    task->name_length = static_cast<std::uint8_t>(length);
    task->function = std::move(function);
    // Counted just before the enqueue; if the enqueue fails, resetting the Item uncounts it again
    // through the deleter.
    in_flight_->add();

    Item item(task, TaskDeleter{this});
    if (!lanes_[clamp_lane(priority)].enqueue(std::move(item))) {
        item.reset();
        throw std::runtime_error("SimpleQueueExecutor enqueue failed");
    }
}

void LaneExecutor::push_task(void (*function)(void*), void* argument, kx::AsyncTaskPriority priority,
                             kx::SharedGroupBarrier::Handle barrier, const char* name) {
    // The raw function and argument are wrapped in a lambda, so both entry points share one path.
    push([function, argument] { function(argument); }, priority, std::move(barrier), name);
}

bool LaneExecutor::run_one_from_lane(std::uint32_t lane, const char*) {
    Item item;
    if (!lanes_[clamp_lane(lane)].try_dequeue(item))
        return false;
    // The Item's deleter runs on return, also when the function throws, so the slot and the counts
    // are settled either way.
    if (!draining_.load(std::memory_order_acquire))
        item->function();
    return true;
}

bool LaneExecutor::run_one(const char* caller) {
    // Lower lanes are tried first, and the call returns after running a single task.
    for (std::uint32_t lane = 0; lane < kLanes; ++lane)
        if (run_one_from_lane(lane, caller))
            return true;
    return false;
}

void LaneExecutor::wait() {
    in_flight_->wait();
}

bool LaneExecutor::wait_for(std::int64_t microseconds) {
    using Clock = std::chrono::steady_clock;
    auto now = Clock::now();
    // room is the distance from now to the clock's maximum; a wait at or beyond it becomes an
    // unbounded deadline, so now plus the duration cannot overflow, and zero or negative values
    // only poll.
    auto room = std::chrono::duration_cast<std::chrono::microseconds>(Clock::time_point::max() - now).count();
    auto deadline = microseconds < 1      ? now
                    : microseconds >= room ? Clock::time_point::max()
                                           : now + std::chrono::microseconds(microseconds);
    return in_flight_->wait_until(deadline);
}

void LaneExecutor::drain() {
    draining_.store(true, std::memory_order_release);
    for (auto& lane : lanes_) {
        Item item;
        while (lane.try_dequeue(item))
            item.reset();
    }
    // Tasks already running on other threads keep the count up until they finish, and this waits
    // for them.
    wait();
    draining_.store(false, std::memory_order_release);
}
