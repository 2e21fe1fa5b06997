/*
 * Keeps a lock-free intrusive list of pooled tasks. Any thread appends by briefly swapping the
 * tail for a marker, and one consumer unlinks tasks from the head and runs them until a time
 * budget is spent. The head field serves as the stub: a task whose link points back to it is the
 * last one, and a tail equal to it means the queue is empty. pending_ counts a task from just
 * before it is linked until after it is released, and empty() and pending() report that count.
 */
#include "kx/tasks/sync_task_queue.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kx/clock.h"
#include "kx/object_pool.h"
#include "kx_log/log.h"

namespace {

constexpr const char* kModule = "KXCORESTATIC";
// Seconds: a task that runs longer than 4 ms is logged as a warning.
constexpr double kSlowTask = 0.004;

kx::ObjectPool main_task_pool("MainTask", sizeof(MainTask), 1024);

// Marks the tail as taken by a producer.
kx::TaskLink* const kTailTaken = reinterpret_cast<kx::TaskLink*>(~std::uintptr_t{0});

}  // namespace

MainTask* MainTask::create(std::function<void()> function, kx::SharedGroupBarrier::Handle barrier, const char* name) {
    void* slot = main_task_pool.acquire();
    if (!slot)
        throw std::bad_alloc();
    auto* task = new (slot) MainTask;
    task->barrier = std::move(barrier);
    if (task->barrier)
        task->barrier->add();
    task->function = std::move(function);
    // Names are cut to 128 bytes, so the length fits in uint8 and the 129-byte buffer keeps its
    // terminator.
    size_t length = name ? std::min<size_t>(std::strlen(name), 128) : 0;
    std::memcpy(task->name, name ? name : "", length);
    task->name[length] = 0;
    task->name_length = static_cast<std::uint8_t>(length);
    return task;
}

void MainTask::run(MainTask* task) {
    if (task->raw_function)
        task->raw_function(task->raw_argument);
    else
        task->function();
}

void MainTask::release(MainTask* task) {
    if (task->barrier)
        task->barrier->done();
    task->~MainTask();
    main_task_pool.release(task);
}

namespace kx {

SyncTaskQueue::~SyncTaskQueue() {
    if (head_.next.load() == end())
        return;
    kx_log_printf(kModule, KX_LOG_WARNING, "kx::SyncTaskQueue is destructed with pending tasks on board");
    // Each dropped task is released, which tells its barrier it is done, but it is never run.
    while (head_.next.load() != end()) {
        MainTask::release(take());
        pending_.fetch_sub(1);
    }
}

void SyncTaskQueue::push(std::function<void()> function, SharedGroupBarrier::Handle barrier, const char* name) {
    // Made before it is counted: a task that cannot be made (out of memory) leaves the count as it was.
    MainTask* task = MainTask::create(std::move(function), std::move(barrier), name);
    pending_.fetch_add(1);
    // The task links back to the head field, which marks it as the last one.
    task->next.store(end());

    TaskLink* last = tail_.load();
    for (;;) {
        if (last == kTailTaken) {
            last = tail_.load();
            continue;
        }
        // Claims the tail; a weak exchange may fail spuriously, and a failure just retries with
        // the value it reloaded.
        if (tail_.compare_exchange_weak(last, kTailTaken))
            break;
    }
    // For an empty queue `last` is the head field, so the task becomes the head.
    last->next.store(task);
    tail_.store(task);
}

MainTask* SyncTaskQueue::take() {
    TaskLink* first = head_.next.load();
    // When first is the only task, the tail must move back to the head before first is handed out.
    // The loop ends once that succeeds, or once the producer holding the tail has linked a
    // follower behind first.
    if (first->next.load() == end()) {
        for (;;) {
            TaskLink* expected = first;
            if (tail_.compare_exchange_strong(expected, end()))
                break;
            if (first->next.load() != end())
                break;  // a producer has linked a task behind it
        }
    }
    TaskLink* expected = first;
    // An exchange, not a store: after the tail was reset, a producer may already have written a
    // new first task into the head's link, and that link must not be overwritten.
    head_.next.compare_exchange_strong(expected, first->next.load());
    return static_cast<MainTask*>(first);
}

double SyncTaskQueue::process(double budget) {
    // An empty queue returns 0 without reading the clock.
    if (head_.next.load() == end())
        return 0.0;
    MainTask* task = take();
    double start = kx_clock_seconds();
    for (;;) {
        char name[sizeof task->name];
        // Copied because the task is released before the slow-task warning is printed.
        std::memcpy(name, task->name, sizeof name);
        double t0 = kx_clock_seconds();
        {
            // Releases the task and lowers pending_ even when the task throws.
            struct Release {
                MainTask* task;
                std::atomic<std::uint32_t>& pending;
                ~Release() {
                    MainTask::release(task);
                    pending.fetch_sub(1);
                }
            } release{task, pending_};
            MainTask::run(task);
        }
        double t1 = kx_clock_seconds();
        if (t1 - t0 > kSlowTask)
            kx_log_printf(kModule, KX_LOG_WARNING, "too long synchronous task '%s', duration: %fms", name,
                          (t1 - t0) * 1000.0);
        // Checked after each task, so at least one runs: with a 0.01 s budget and 0.006 s tasks,
        // two run and about 0.012 is returned.
        if (t1 - start > budget)
            return t1 - start;
        if (head_.next.load() == end())
            break;
        task = take();
    }
    return kx_clock_seconds() - start;
}

}  // namespace kx
