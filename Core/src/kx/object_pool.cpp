/*
 * Hands out fixed-size slots from malloc'd chunks. Free slots form a singly linked stack through
 * their first bytes, with free_ as its head. A pop first swaps the head to an all-ones mark, so
 * that only it reads the head's link, and other threads wait until it stores the next one. Each
 * chunk keeps the previous chunk in its first eight bytes, so destroy() can free them all.
 */
#include "kx/object_pool.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include "kx/memory.h"

namespace kx {
namespace {

constexpr std::uintptr_t popping = ~std::uintptr_t{0};
constexpr std::uintptr_t poison = 0xDEADBEEFFEEDDEADull;
constexpr std::size_t chunk_link_size = 8;

std::uintptr_t link_of(std::uintptr_t slot) noexcept {
    std::uintptr_t next;
    std::memcpy(&next, reinterpret_cast<const void*>(slot), sizeof next);
    return next;
}

void set_link(void* slot, std::uintptr_t next) noexcept {
    std::memcpy(slot, &next, sizeof next);
}

}  // namespace

std::uintptr_t ObjectPool::free_head() const noexcept {
    std::uintptr_t head = free_.load(std::memory_order_acquire);
    while (head == popping) {
        std::this_thread::yield();
        head = free_.load(std::memory_order_acquire);
    }
    return head;
}

void* ObjectPool::acquire() noexcept {
    std::uintptr_t head = free_head();
    for (;;) {
        if (head == 0)
            return grow();
        // Taking the head exclusively keeps its link from being read after another thread has
        // reused the slot.
        if (free_.compare_exchange_weak(head, popping, std::memory_order_acquire, std::memory_order_acquire)) {
            // The head is ours until the next link is stored.
            free_.store(link_of(head), std::memory_order_release);
            in_use_.fetch_add(1, std::memory_order_relaxed);
            return reinterpret_cast<void*>(head);
        }
        // A failed swap reloads head; when it caught the mark, this waits for that pop to finish.
        if (head == popping)
            head = free_head();
    }
}

void ObjectPool::push_chain(std::byte* first, std::byte* last) noexcept {
    std::uintptr_t head = free_head();
    for (;;) {
        set_link(last, head);
        if (free_.compare_exchange_weak(head, reinterpret_cast<std::uintptr_t>(first), std::memory_order_release,
                                        std::memory_order_acquire))
            return;
        if (head == popping)
            head = free_head();
    }
}

void ObjectPool::release(void* slot) noexcept {
    auto* bytes = static_cast<std::byte*>(slot);
    push_chain(bytes, bytes);
    in_use_.fetch_sub(1, std::memory_order_relaxed);
}

std::byte* ObjectPool::new_chunk() noexcept {
    // Room for n slots, the 8-byte chunk link and alignment padding; for example, 4 slots of 16
    // bytes at alignment 8 ask for 64 + 7 + 9 = 80 bytes.
    std::size_t bytes = std::size_t{objects_per_chunk_} * object_size_ + alignment_mask_ + 9;
    auto* chunk = static_cast<std::byte*>(kx_malloc(bytes));
    if (!chunk)
        return nullptr;
    auto first = reinterpret_cast<std::uintptr_t>(chunk) + chunk_link_size;
    // Rounds the address past the link up to the alignment: a chunk at 0x1004 with alignment 16
    // gives 0x100C, which rounds to 0x1010.
    first = (first + alignment_mask_) & ~std::uintptr_t{alignment_mask_};
    auto* slot0 = reinterpret_cast<std::byte*>(first);
    // Slots 1 .. n-1 chained in order, so slot 1 ends at the head of the free list.
    for (std::uint32_t i = 1; i + 1 < objects_per_chunk_; ++i)
        set_link(slot0 + std::size_t{i} * object_size_, first + std::size_t{i + 1} * object_size_);

    // Chunks are pushed with a plain compare-and-swap loop, since none is taken off the list
    // before destroy().
    std::uintptr_t head = chunks_.load(std::memory_order_relaxed);
    do {
        set_link(chunk, head);
    } while (!chunks_.compare_exchange_weak(head, reinterpret_cast<std::uintptr_t>(chunk),
                                            std::memory_order_release, std::memory_order_relaxed));
    chunk_count_.fetch_add(1, std::memory_order_relaxed);
    return slot0;
}

void* ObjectPool::grow() noexcept {
    std::byte* slot0 = new_chunk();
    if (!slot0)
        return nullptr;
    // Slot 0 goes to the caller; with 4 slots, slots 1 to 3 join the free list, and push_chain
    // sets the last one's link.
    if (objects_per_chunk_ > 1)
        push_chain(slot0 + object_size_, slot0 + std::size_t{objects_per_chunk_ - 1} * object_size_);
    in_use_.fetch_add(1, std::memory_order_relaxed);
    return slot0;
}

bool ObjectPool::reserve(std::uint32_t chunks) noexcept {
    for (std::uint32_t c = 0; c < chunks; ++c) {
        std::byte* slot0 = new_chunk();
        if (!slot0)
            return false;
        if (objects_per_chunk_ > 1)
            push_chain(slot0 + object_size_, slot0 + std::size_t{objects_per_chunk_ - 1} * object_size_);
        // Unlike grow(), slot 0 also goes free here, and in_use_ stays unchanged.
        push_chain(slot0, slot0);
    }
    return true;
}

std::uint32_t ObjectPool::destroy() noexcept {
    std::uint32_t was_in_use = in_use_.exchange(0, std::memory_order_relaxed);
    std::uintptr_t slot = free_.exchange(0, std::memory_order_acquire);
    // The walk also stops at the mark; each free slot's link is overwritten with the poison value
    // before the chunks are freed.
    while (slot != 0 && slot != popping) {
        std::uintptr_t next = link_of(slot);
        set_link(reinterpret_cast<void*>(slot), poison);
        slot = next;
    }
    std::uintptr_t chunk = chunks_.exchange(0, std::memory_order_acquire);
    while (chunk != 0) {
        std::uintptr_t next = link_of(chunk);
        std::free(reinterpret_cast<void*>(chunk));
        chunk = next;
    }
    chunk_count_.store(0, std::memory_order_relaxed);
    return was_in_use;
}

}  // namespace kx
