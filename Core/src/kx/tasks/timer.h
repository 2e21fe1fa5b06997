// kx::Timer: a thread of its own with periodic entries. When an entry is due, a task that runs its callback is
// handed to the entry's target (kinds 0-2 an executor lane, 3 and 4 a synchronous queue; other kinds are never
// dispatched); a callback that returns false cancels its entry. An entry is dispatched again only after its
// task has finished. add and remove may be called from any thread; remove returns once the entry's task is
// not running (for kinds 3 and 4 it drains the matching queue meanwhile, so it may be called by the thread that
// drains it). Destruction joins the thread and removes the remaining entries the same way.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "kx/critical_section.h"
#include "kx/semaphore.h"
#include "kx/thread.h"

namespace kx {

class Timer {
public:
    enum Kind : std::uint32_t { GeneralUrgent = 0, General = 1, Io = 2, MainQueue = 3, SecondQueue = 4 };

    struct Targets {
        // Hands a task to the target of the kind.
        std::function<void(std::uint32_t kind, std::function<void()> task)> post;
        // Runs the synchronous queue of kind 3 or 4 on the calling thread.
        std::function<void(std::uint32_t kind)> process;
    };

    // Starts the thread TaskQueueTimer<n>, n counting the timers of the process from 0.
    explicit Timer(Targets targets);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // `period` in seconds; the first run comes one period after the next round of the timer thread.
    void add(std::uint32_t kind, double period, std::function<bool()> callback, std::uint64_t id);
    void remove(std::uint64_t id);

    // A periodic entry: a slot of the process-wide timer-entry pool.
    struct Entry;

private:
    void worker();
    void run_entry(Entry* entry);
    // Takes the entry out of the vector (under the lock); false when it is not there.
    bool take_out(Entry* entry);
    void wait_until_idle(Entry* entry);
    static void destroy(Entry* entry);

    thread::Thread thread_;
    Semaphore wake_;
    std::atomic<std::uint32_t> running_{1};
    CriticalSection lock_;
    std::vector<Entry*> entries_;
    Targets targets_;
};

}  // namespace kx
