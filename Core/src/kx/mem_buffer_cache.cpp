/*
 * Keeps released buffers in a lock-free queue of linked slots whose head is always a dummy, beside
 * a stack of free slots over the same array. Push takes a free slot, stores the buffer and links
 * it after the tail; pop moves the head to the next slot, returns that slot's buffer and gives the
 * old dummy back to the free stack. Every link and top word carries a tag, so a swap fails if its
 * slot was recycled in between.
 */
#include "kx/mem_buffer_cache.h"

#include "kx/buffer.h"

namespace kx {
namespace {

// Example: the word 0x00040007 has index 7, next_tag gives 5 and make(7, 5) is 0x00050007; a tag
// of 0xFFFF wraps to 0.
constexpr std::uint32_t index_of(std::uint32_t word) {
    return word & 0xFFFF;
}
constexpr std::uint32_t next_tag(std::uint32_t word) {
    return (word >> 16) + 1;
}
constexpr std::uint32_t make(std::uint32_t index, std::uint32_t tag) {
    return (tag << 16) | index;
}

// Set once the cache has been torn down, so that buffers released later during exit skip it.
constinit std::atomic<bool> cache_closed{false};

}  // namespace

// Slot 0 links to none and each slot i links to i - 1, which leaves 128 on top; slot 128 is then
// taken as the dummy that head and tail share.
MemBufferCache::MemBufferCache() noexcept {
    std::uint32_t top = none;
    for (std::uint32_t i = 0; i < slot_count; ++i) {
        slots_[i].link.store(top, std::memory_order_relaxed);
        top = i;
    }
    free_.value.store(top, std::memory_order_relaxed);
    std::uint32_t dummy = take_free_slot();
    slots_[dummy].link.store(none, std::memory_order_relaxed);
    head_.value.store(dummy, std::memory_order_relaxed);
    tail_.value.store(dummy, std::memory_order_relaxed);
}

MemBufferCache::~MemBufferCache() {
    // Set first, so that instance() hands out no cache while it drains.
    cache_closed.store(true);
    while (MemBuffer* buffer = pop())
        delete buffer;
    return_free_slot(index_of(head_.value.load()));
}

std::uint32_t MemBufferCache::take_free_slot() noexcept {
    std::uint32_t top = free_.value.load();
    for (;;) {
        std::uint32_t index = index_of(top);
        if (index == none)
            return none;
        std::uint32_t next = index_of(slots_[index].link.load());
        if (free_.value.compare_exchange_weak(top, make(next, next_tag(top))))
            return index;
    }
}

void MemBufferCache::return_free_slot(std::uint32_t index) noexcept {
    std::uint32_t top = free_.value.load();
    for (;;) {
        std::uint32_t link = slots_[index].link.load();
        slots_[index].link.store(make(index_of(top), next_tag(link)));
        if (free_.value.compare_exchange_weak(top, make(index, next_tag(top))))
            return;
    }
}

bool MemBufferCache::push(MemBuffer* buffer) noexcept {
    std::uint32_t index = take_free_slot();
    if (index == none)
        return false;
    slots_[index].value.store(buffer);
    // The new slot ends the chain, and its tag advances.
    std::uint32_t own = slots_[index].link.load();
    slots_[index].link.store(make(none, next_tag(own)));
    for (;;) {
        std::uint32_t tail = tail_.value.load();
        std::uint32_t next = slots_[index_of(tail)].link.load();
        if (tail != tail_.value.load())
            continue;
        // The tail lags behind a finished link, so this helps move it on and then retries.
        if (index_of(next) != none) {
            tail_.value.compare_exchange_weak(tail, make(index_of(next), next_tag(tail)));
            continue;
        }
        if (slots_[index_of(tail)].link.compare_exchange_weak(next, make(index, next_tag(next)))) {
            // This may fail when another thread already moved the tail; the buffer is queued
            // either way.
            tail_.value.compare_exchange_strong(tail, make(index, next_tag(tail)));
            return true;
        }
    }
}

MemBuffer* MemBufferCache::pop() noexcept {
    for (;;) {
        std::uint32_t head = head_.value.load();
        std::uint32_t tail = tail_.value.load();
        std::uint32_t next = slots_[index_of(head)].link.load();
        if (head != head_.value.load())
            continue;
        if (index_of(head) == index_of(tail)) {
            if (index_of(next) == none)
                return nullptr;
            tail_.value.compare_exchange_weak(tail, make(index_of(next), next_tag(tail)));
            continue;
        }
        if (index_of(next) == none)
            continue;  // a stale read: the head moved on meanwhile
        // Read before the swap: once the head moves, another pop may free this slot and a push may
        // reuse it.
        MemBuffer* value = slots_[index_of(next)].value.load();
        if (head_.value.compare_exchange_weak(head, make(index_of(next), next_tag(head)))) {
            return_free_slot(index_of(head));
            return value;
        }
    }
}

MemBufferCache* MemBufferCache::instance() noexcept {
    static MemBufferCache cache;
    return cache_closed.load() ? nullptr : &cache;
}

}  // namespace kx
