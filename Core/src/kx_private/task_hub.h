// kx::TaskHub: the process-wide task system: a general and an I/O thread pool with their executors, two
// synchronous queues for work that must run on the main thread, and the timer. init_exec_hub makes it once;
// it lives until the process ends. Boot mode (the default) serves both kinds of work with one executor on one
// pool, a worker per usable processor; game mode (mode value 2) has separate pools sized from the processor
// count. Posts may come from any thread; the queues are processed by the thread that drains them.
#pragma once

#include <cstdint>
#include <functional>

#include "kx/critical_section.h"
#include "kx/tasks/exec_hub.h"
#include "kx/tasks/sync_task_queue.h"
#include "kx/tasks/timer.h"

namespace kx {

class alignas(64) TaskHub {
public:
    struct WorkerCounts {
        std::uint32_t base;
        std::uint32_t extra;
        std::uint32_t io;
    };
    // Game-mode pool sizes from the thread policy, or without one from the usable processor count.
    static WorkerCounts worker_counts(thread::IThreadPolicy* policy, int usable_processors);

    TaskHub();
    ~TaskHub();
    TaskHub(const TaskHub&) = delete;
    TaskHub& operator=(const TaskHub&) = delete;

    // True when that queue is empty afterwards.
    bool process_main_queue(double budget);
    bool process_second_queue(double budget);

    // The function and the barrier handle are taken over.
    void post_main(std::function<void()> function, SharedGroupBarrier::Handle barrier, const char* name);
    void post_second(std::function<void()> function, SharedGroupBarrier::Handle barrier, const char* name);
    void post_general(std::function<void()> function, SharedGroupBarrier::Handle barrier, const char* name);
    void post_general_urgent(std::function<void()> function, SharedGroupBarrier::Handle barrier, const char* name);
    void post_io(std::function<void()> function, SharedGroupBarrier::Handle barrier, const char* name);

    Timer& timer() { return timer_; }
    void remove_timer(std::uint64_t id) { timer_.remove(id); }

    bool game_mode() const { return game_mode_ != 0; }
    const HubBinding& general_binding() const { return general_binding_; }
    const HubBinding& io_binding() const { return io_binding_; }
    const ExecHubThreadPool& general_pool() const { return general_pool_; }
    const ExecHubThreadPool& io_pool() const { return io_pool_; }

private:
    void wait_for_bound_executors();
    void boot_setup();
    void game_setup();
    void start_pool_threads(const char* name, ExecHubThreadPool& pool, std::uint32_t kind, thread::Priority priority,
                            int count);
    void post_timer_task(std::uint32_t kind, std::function<void()> task);
    static void post_to(const HubBinding& binding, AsyncTaskPriority lane, std::function<void()> function,
                        SharedGroupBarrier::Handle barrier, const char* name);

    CriticalSection lock_;
    std::uint32_t game_mode_ = 0;
    std::uint32_t io_workers_ = 0;
    std::uint32_t extra_workers_ = 0;
    std::uint32_t base_workers_ = 0;
    ExecHubThreadPool general_pool_{"CpuThreadPool"};
    HubBinding general_binding_;
    ExecHubThreadPool io_pool_{"ioThreadPool"};
    HubBinding io_binding_;
    SyncTaskQueue main_queue_;
    SyncTaskQueue second_queue_;
    Timer timer_;
};

// Makes the process-wide hub unless there is one; not thread-safe. A failed thread creation leaves with the
// exception and no hub.
void init_exec_hub();
// The process-wide hub, or null before init_exec_hub.
TaskHub* task_hub();

// 2 selects game mode for a hub made afterwards; any other value boot mode. The plug-ins never change it.
std::uint32_t task_hub_mode();
void set_task_hub_mode(std::uint32_t mode);

// The thread that made the last hub.
std::uint32_t main_thread_id();

}  // namespace kx
