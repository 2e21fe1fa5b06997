/*
 * Keeps two record stacks, reliable and ordinary, filled once and never freed. A pop locks the
 * stack head by swapping in all ones. The reliable pool's free records are mirrored by a
 * semaphore, raised at fill and on each return, so a taker can wait. Every failed take is counted
 * in dropped.
 */
#include "kx_log/record_pools.h"

#include <atomic>
#include <mutex>
#include <new>
#include <thread>

#include "kx/semaphore.h"

namespace {

// A free list whose head is locked for a pop by swapping in all ones (so a popped record cannot come back
// under the popper's feet).
class RecordPool {
public:
    bool fill() {
        records_ = new (std::nothrow) KxLogRecord[kx_log_pool_size];
        if (!records_)
            return false;
        for (std::uint32_t i = 0; i < kx_log_pool_size; ++i)
            push(&records_[i]);
        return true;
    }

    bool owns(const KxLogRecord* record) const {
        return records_ && record >= records_ && record < records_ + kx_log_pool_size;
    }

    // While the head is locked, other pops and every push wait. The popped record's next therefore
    // cannot change before it becomes the new head. On an empty stack, 0 is restored and null
    // returned.
    KxLogRecord* pop() {
        std::uintptr_t head;
        for (;;) {
            head = free_.exchange(locked, std::memory_order_acquire);
            if (head != locked)
                break;
            std::this_thread::yield();
        }
        if (head == 0) {
            free_.store(0, std::memory_order_release);
            return nullptr;
        }
        auto* record = reinterpret_cast<KxLogRecord*>(head);
        free_.store(reinterpret_cast<std::uintptr_t>(record->next.load(std::memory_order_relaxed)),
                    std::memory_order_release);
        in_use_.fetch_add(1, std::memory_order_relaxed);
        return record;
    }

    void give_back(KxLogRecord* record) {
        in_use_.fetch_sub(1, std::memory_order_relaxed);
        push(record);
    }

    std::uint32_t in_use() const { return in_use_.load(std::memory_order_relaxed); }

private:
    void push(KxLogRecord* record) {
        // Waits while a pop holds the head. The release compare-exchange publishes record->next
        // before the record becomes the head.
        std::uintptr_t head = free_.load(std::memory_order_relaxed);
        for (;;) {
            if (head == locked) {
                std::this_thread::yield();
                head = free_.load(std::memory_order_relaxed);
                continue;
            }
            record->next.store(reinterpret_cast<KxLogEntry*>(head), std::memory_order_relaxed);
            if (free_.compare_exchange_weak(head, reinterpret_cast<std::uintptr_t>(record), std::memory_order_release,
                                            std::memory_order_relaxed))
                return;
        }
    }

    // Records are aligned, so all ones is never a record address; 0 means empty.
    static constexpr std::uintptr_t locked = ~std::uintptr_t{0};
    std::atomic<std::uintptr_t> free_{0};
    std::atomic<std::uint32_t> in_use_{0};
    KxLogRecord* records_ = nullptr;
};

struct Pools {
    RecordPool reliable;
    RecordPool ordinary;
    kx::Semaphore reliable_free{0};
    std::atomic<std::uint32_t> dropped{0};
};

// Never destroyed: records may still travel through the writer queue when static destructors run.
Pools& pools() {
    static Pools* instance = new Pools;
    return *instance;
}

}  // namespace

bool kx_log_fill_record_pools() {
    // The mutex makes concurrent first calls fill the pools only once.
    static std::mutex lock;
    static bool filled = false;
    std::lock_guard guard(lock);
    if (filled)
        return true;
    Pools& p = pools();
    if (!p.reliable.fill() || !p.ordinary.fill())
        return false;
    // The semaphore starts at 0 and is raised by 1024 only after the reliable stack is full, so a
    // blocking taker waits until then.
    p.reliable_free.release(kx_log_pool_size);
    filled = true;
    return true;
}

KxLogRecord* kx_log_take_pool_record(bool reliable, bool block) {
    Pools& p = pools();
    KxLogRecord* record = nullptr;
    // A reliable take needs a semaphore unit before popping; with block unset, acquire_for(0) only
    // tries. An ordinary take just pops, giving null when the stack is empty or not yet filled.
    if (reliable) {
        bool counted = true;
        if (block)
            p.reliable_free.acquire();
        else
            counted = p.reliable_free.acquire_for(0);
        if (counted)
            record = p.reliable.pop();
    } else {
        record = p.ordinary.pop();
    }
    if (!record)
        p.dropped.fetch_add(1, std::memory_order_relaxed);
    return record;
}

bool kx_log_return_pool_record(KxLogRecord* record) {
    Pools& p = pools();
    // Ownership is decided by address range. For a reliable record the unit is released after the
    // push, so a waiter it wakes finds the record.
    if (p.reliable.owns(record)) {
        p.reliable.give_back(record);
        p.reliable_free.release();
        return true;
    }
    if (p.ordinary.owns(record)) {
        p.ordinary.give_back(record);
        return true;
    }
    return false;
}

KxLogPoolCounts kx_log_pool_counts() {
    Pools& p = pools();
    // The three counts are read separately with relaxed order, so they need not match one single
    // moment.
    return {p.reliable.in_use(), p.ordinary.in_use(), p.dropped.load(std::memory_order_relaxed)};
}
