// kx::SyncTaskQueue: tasks posted from any thread and run by the one thread that drains the queue, within a
// time budget per call; a task that takes longer than 4 ms is reported. Lock-free: producers serialise on a
// short spin over the tail, the single consumer takes from the head. Destroying a queue drops the tasks still
// queued without running them; their barriers are told they are done.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "kx/object_pool.h"

namespace kx {

// A link of an intrusive queue.
struct TaskLink {
    std::atomic<TaskLink*> next{nullptr};
};

}  // namespace kx

// A task of a synchronous queue: a slot of the process-wide main-task pool.
struct MainTask : kx::TaskLink {
    kx::SharedGroupBarrier::Handle barrier;
    std::function<void()> function;
    void (*raw_function)(void*) = nullptr;  // used instead of the function when set
    void* raw_argument = nullptr;
    std::uint8_t name_length = 0;
    char name[129] = {};

    // Joins the barrier's group (when there is one).
    static MainTask* create(std::function<void()> function, kx::SharedGroupBarrier::Handle barrier, const char* name);
    static void run(MainTask* task);
    // Tells the barrier the task is done and returns the slot.
    static void release(MainTask* task);
};

namespace kx {

class alignas(64) SyncTaskQueue {
public:
    SyncTaskQueue() { head_.next.store(&head_); }
    ~SyncTaskQueue();
    SyncTaskQueue(const SyncTaskQueue&) = delete;
    SyncTaskQueue& operator=(const SyncTaskQueue&) = delete;

    // Any thread. Throws std::bad_alloc when no task record can be had; the queue is then unchanged.
    void push(std::function<void()> function, SharedGroupBarrier::Handle barrier, const char* name);
    // Consumer thread only: runs tasks until the queue is empty or the budget (seconds) is spent, at least one
    // when there is one; returns the seconds spent. A task's exception leaves after the task is released.
    double process(double budget);
    bool empty() const { return pending_.load() == 0; }
    std::uint32_t pending() const { return pending_.load(); }

private:
    MainTask* take();
    TaskLink* end() { return &head_; }

    std::atomic<std::uint32_t> pending_{0};
    // The head field doubles as the stub node: its link is the first task, or itself when the queue is empty.
    alignas(64) TaskLink head_{};
    alignas(64) std::atomic<TaskLink*> tail_{&head_};
};

}  // namespace kx
