/*
 * Runs a thread that sleeps until the nearest entry is due, adds the time slept to every entry,
 * and posts a run_entry task to the target of each entry that is due and idle. The busy flag ties
 * dispatch, run_entry, remove and the destructor together: it is set when a task is posted, and
 * when the callback ends it is cleared or the entry is destroyed. lock_ guards entries_ and the
 * elapsed times. wake_ makes the thread recompute its wait after add, remove or shutdown.
 */
#include "kx/tasks/timer.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <string>

#include "kx/clock.h"
#include "kx/object_pool.h"

namespace kx {

struct Timer::Entry {
    std::uint32_t kind;
    std::function<bool()> callback;
    double period;
    double elapsed;  // seconds since the last run; negative restarts the entry
    // Set to 1 by the worker when it posts the entry, and held until run_entry ends.
    std::atomic<std::uint8_t> busy{0};
    std::uint64_t id;
};

namespace {

ObjectPool timer_pool("timer", sizeof(Timer::Entry), 128);
// Numbers the timer threads of the process from 0.
std::atomic<std::uint32_t> timer_count{0};

constexpr double kIdleWait = 1000.0;
// A floor on each sleep in seconds, so an overdue entry cannot make the thread spin.
constexpr double kShortestWait = 0.0011;

}  // namespace

Timer::Timer(Targets targets) : targets_(std::move(targets)) {
    std::string name = fmt::format("TaskQueueTimer{}", timer_count.fetch_add(1));
    thread_ = thread::Thread([this] { worker(); }, thread::ThreadInfo{}, name.c_str());
}

Timer::~Timer() {
    running_.store(0);
    // Released after running_ is cleared, so the woken thread sees the flag and leaves its loop.
    wake_.release();
    thread_.join();
    std::vector<Entry*> left;
    {
        std::lock_guard lock(lock_);
        // Swapped out under the lock, so a run_entry that finishes later finds its entry gone and
        // only clears busy, leaving destruction to this loop.
        left.swap(entries_);
    }
    for (Entry* entry : left) {
        wait_until_idle(entry);
        destroy(entry);
    }
}

void Timer::add(std::uint32_t kind, double period, std::function<bool()> callback, std::uint64_t id) {
    void* slot = timer_pool.acquire();
    if (!slot)
        throw std::bad_alloc();
    // With elapsed at -1 the next round only sets it to 0, so the first run comes one period after
    // that round.
    auto* entry = new (slot) Entry{kind, std::move(callback), period, -1.0, {}, id};
    {
        std::lock_guard lock(lock_);
        entries_.push_back(entry);
    }
    wake_.release();
}

void Timer::remove(std::uint64_t id) {
    Entry* entry = nullptr;
    {
        std::lock_guard lock(lock_);
        auto found = std::find_if(entries_.begin(), entries_.end(), [id](Entry* e) { return e->id == id; });
        if (found == entries_.end())
            return;
        entry = *found;
        *found = entries_.back();
        entries_.pop_back();
    }
    wake_.release();
    // A task already posted may still hold the entry, so the entry is destroyed only once busy
    // falls.
    wait_until_idle(entry);
    destroy(entry);
}

void Timer::wait_until_idle(Entry* entry) {
    while (entry->busy.load()) {
        // For queue kinds the queue is drained here, so the posted task can run even when the
        // caller is that queue's own consumer thread.
        if (entry->kind == MainQueue || entry->kind == SecondQueue)
            targets_.process(entry->kind);
        thread::sleep_briefly();
    }
}

void Timer::destroy(Entry* entry) {
    entry->~Entry();
    timer_pool.release(entry);
}

bool Timer::take_out(Entry* entry) {
    auto found = std::find(entries_.begin(), entries_.end(), entry);
    if (found == entries_.end())
        return false;
    *found = entries_.back();
    entries_.pop_back();
    return true;
}

void Timer::run_entry(Entry* entry) {
    bool keep = true;
    try {
        keep = entry->callback();
    } catch (...) {
        std::lock_guard lock(lock_);
        // A throwing callback keeps its entry and restarts its period before the exception leaves.
        entry->elapsed = 0;
        entry->busy.store(0);
        throw;
    }
    bool removed = false;
    {
        std::lock_guard lock(lock_);
        entry->elapsed = 0;
        // take_out fails when remove or the destructor has already taken the entry out; that
        // caller then destroys it once busy falls.
        removed = !keep && take_out(entry);
        // Under the lock: once this entry is out of the vector, the destructor no longer waits for it.
        if (removed)
            wake_.release();
    }
    // A removed entry is ours alone; otherwise a concurrent remove may be waiting for busy to fall.
    if (removed)
        destroy(entry);
    else
        entry->busy.store(0);
}

void Timer::worker() {
    double wait = kIdleWait;
    while (running_.load()) {
        double round = kx_clock_seconds();
        wake_.acquire_for(std::max(wait, kShortestWait));
        wait = kIdleWait;
        // dt is the time actually slept, which is shorter than asked when add, remove or shutdown
        // released wake_.
        double dt = kx_clock_seconds() - round;

        std::lock_guard lock(lock_);
        for (Entry* entry : entries_) {
            if (entry->elapsed < 0) {
                entry->elapsed = 0;
            } else {
                entry->elapsed += dt;
                if (entry->period > entry->elapsed) {
                    // Example: period 0.5 and elapsed 0.3 leave at most 0.2 to wait.
                    wait = std::min(wait, entry->period - entry->elapsed);
                    continue;
                }
                std::uint8_t idle = 0;
                // A due entry whose task is still running is not posted again; its elapsed keeps
                // growing until run_entry resets it.
                if (entry->kind <= SecondQueue && entry->busy.compare_exchange_strong(idle, 1))
                    targets_.post(entry->kind, [this, entry] { run_entry(entry); });
            }
            // Reached after a restart or a dispatch, so the next round comes at most one period
            // later.
            wait = std::min(wait, entry->period);
        }
    }
}

}  // namespace kx
