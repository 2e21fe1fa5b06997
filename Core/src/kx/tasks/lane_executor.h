// LaneExecutor: five lock-free priority lanes; any thread pushes, any number of workers take tasks.
// Every queued task is counted in the executor's in-flight barrier until it has run or been dropped.
// An exception raised by a task leaves run_one_from_lane after the task has been deleted.
// Destroying an executor that still has tasks in flight is reported as a failed assertion; the destructor
// then drops the queued tasks and waits for running ones before it frees anything.
#pragma once

#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "kx/tasks/executor.h"

// A queued task: a slot of its executor's task pool.
struct ExecutorTask {
    kx::SharedGroupBarrier::Handle barrier;
    std::uint8_t name_length = 0;
    char name[129] = {};
    std::function<void()> function;
};

class LaneExecutor final : public kx::BandedExecutor {
public:
    static constexpr std::uint32_t kLanes = 5;

    // Drops the task: its barriers are told it is done and its slot goes back to the pool.
    struct TaskDeleter {
        TaskDeleter() noexcept : executor(nullptr) {}
        explicit TaskDeleter(LaneExecutor* owner) noexcept : executor(owner) {}
        void operator()(ExecutorTask* task) const;
        LaneExecutor* executor;
    };

    explicit LaneExecutor(const char* name);
    ~LaneExecutor() override;

    void push(std::function<void()> function, kx::AsyncTaskPriority priority, kx::SharedGroupBarrier::Handle barrier,
              const char* name) override;
    void push_task(void (*function)(void*), void* argument, kx::AsyncTaskPriority priority,
                   kx::SharedGroupBarrier::Handle barrier, const char* name) override;
    bool run_one_from_lane(std::uint32_t lane, const char* caller) override;
    bool run_one(const char* caller) override;
    void wait() override;
    bool wait_for(std::int64_t microseconds) override;
    void drain() override;

    const std::string& name() const { return name_; }

private:
    using Item = std::unique_ptr<ExecutorTask, TaskDeleter>;

    std::string name_;
    moodycamel::ConcurrentQueue<Item> lanes_[kLanes];
    std::atomic<bool> draining_{false};
    kx::SharedGroupBarrier::Handle in_flight_;
    kx::ObjectPool pool_;
};
