#include "kx_log/writer_queue.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

// The stub's link is the queue's head; an entry whose link is the stub is the last one. Constant-initialised and
// never destroyed, so pushes from any static initialiser or destructor find a working queue.
constinit KxLogEntry stub_entry{&stub_entry};
KxLogEntry* const stub = &stub_entry;
constinit std::atomic<KxLogEntry*> tail{&stub_entry};
KxLogEntry* const locked = reinterpret_cast<KxLogEntry*>(~std::uintptr_t{0});

KxLogEntry* lock_tail() {
    for (;;) {
        KxLogEntry* old = tail.exchange(locked, std::memory_order_acquire);
        if (old != locked)
            return old;
        std::this_thread::yield();
    }
}

}  // namespace

kx::Semaphore& kx_log_writer_wakeup() {
    static kx::Semaphore* semaphore = new kx::Semaphore(0);
    return *semaphore;
}

void kx_log_queue_push(KxLogEntry* entry) {
    kx::Semaphore& wakeup = kx_log_writer_wakeup();
    entry->next.store(stub, std::memory_order_relaxed);
    KxLogEntry* old = lock_tail();
    old->next.store(entry, std::memory_order_release);
    tail.store(entry, std::memory_order_release);
    wakeup.release();
}

KxLogEntry* kx_log_queue_pop() {
    KxLogEntry* first = stub->next.load(std::memory_order_acquire);
    if (first == stub)
        return nullptr;
    KxLogEntry* after = first->next.load(std::memory_order_acquire);
    if (after == stub) {
        // `first` looks last: under the tail lock either it is (the queue becomes empty) or a pusher has already
        // linked its successor, which it does before it lets go of the tail.
        KxLogEntry* old = lock_tail();
        if (old == first) {
            stub->next.store(stub, std::memory_order_relaxed);
            tail.store(stub, std::memory_order_release);
            return first;
        }
        tail.store(old, std::memory_order_release);
        after = first->next.load(std::memory_order_acquire);
    }
    stub->next.store(after, std::memory_order_release);
    return first;
}
