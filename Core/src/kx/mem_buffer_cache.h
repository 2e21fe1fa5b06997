// The recycle cache of released memory buffers: a bounded lock-free FIFO of 129 slots (one always the queue's
// dummy), so at most 128 buffers wait in it. Words hold a 16-bit slot index and a 16-bit tag that every
// successful compare-and-swap advances. Any thread may push and pop.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace kx {

class MemBuffer;

class MemBufferCache {
public:
    static constexpr std::uint32_t slot_count = 129;
    static constexpr std::uint32_t none = 129;

    MemBufferCache() noexcept;
    // Frees every cached buffer's storage and returns its object to the pool.
    ~MemBufferCache();

    // False when no slot is free.
    bool push(MemBuffer* buffer) noexcept;
    // Null when the cache is empty.
    MemBuffer* pop() noexcept;

    // The process-wide cache; null once it has been torn down at exit.
    static MemBufferCache* instance() noexcept;

private:
    struct alignas(64) Slot {
        std::atomic<std::uint32_t> link{none};
        std::atomic<MemBuffer*> value{nullptr};
    };
    struct alignas(64) Word {
        std::atomic<std::uint32_t> value{none};
    };

    std::uint32_t take_free_slot() noexcept;
    void return_free_slot(std::uint32_t index) noexcept;

    std::array<Slot, slot_count> slots_;
    Word head_;
    Word tail_;
    Word free_;
};

}  // namespace kx
