// kx::ObjectPool: fixed-size slots carved from chunks and recycled through a lock-free free list; a pool only
// grows, and its chunks are freed by destroy() (at the latest by its destructor, at process exit), together with
// slots still handed out. acquire/release may run on any thread. Slots are raw memory: callers construct and
// destroy their objects in them.
//
// kx::SharedGroupBarrier: the completion counter of a task group, from a pool, held through
// kx::SharedGroupBarrier::Handle. add/done/wait may run on any thread; dropping the last handle waits until the
// count is 0.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>

#include "kx/critical_section.h"
#include "kx/ptr.h"
#include "kx/shared.h"

namespace kx {

class ObjectPool {
public:
    // `name` must outlive the pool (a literal: the pooled type's source file or a plain name). The object size
    // is rounded up to the alignment so that every slot stays aligned.
    constexpr ObjectPool(const char* name, std::uint32_t object_size, std::uint32_t objects_per_chunk,
                         std::uint32_t alignment = 8) noexcept
        : alignment_mask_(alignment - 1),
          object_size_((object_size + alignment - 1) & ~(alignment - 1)),
          objects_per_chunk_(objects_per_chunk),
          name_(name) {}
    ~ObjectPool() { destroy(); }
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    // A free slot; grows the pool when none is free. Null when a chunk cannot be allocated (reported by kx_malloc).
    void* acquire() noexcept;
    void release(void* slot) noexcept;
    // Allocates one chunk, frees all its slots but the first and returns that one (null on failure).
    void* grow() noexcept;
    // Allocates `chunks` chunks with every slot free; false when one cannot be allocated.
    bool reserve(std::uint32_t chunks) noexcept;
    // Frees every chunk; returns how many slots were still handed out. Not concurrent with other operations.
    std::uint32_t destroy() noexcept;

    std::uint32_t in_use() const noexcept { return in_use_.load(std::memory_order_relaxed); }
    std::uint32_t chunk_count() const noexcept { return chunk_count_.load(std::memory_order_relaxed); }
    std::uint32_t object_size() const noexcept { return object_size_; }
    std::uint32_t objects_per_chunk() const noexcept { return objects_per_chunk_; }
    const char* name() const noexcept { return name_; }

private:
    // Allocates a chunk, links it into the chunk list and returns its first slot; slots 1.. form a chain.
    std::byte* new_chunk() noexcept;
    void push_chain(std::byte* first, std::byte* last) noexcept;
    std::uintptr_t free_head() const noexcept;

    std::uint32_t alignment_mask_;
    std::uint32_t object_size_;
    std::uint32_t objects_per_chunk_;
    std::atomic<std::uint32_t> chunk_count_{0};
    std::atomic<std::uintptr_t> chunks_{0};
    // All bits set while a pop owns the head.
    std::atomic<std::uintptr_t> free_{0};
    std::atomic<std::uint32_t> in_use_{0};
    const char* name_;
};

class SharedGroupBarrier : public SharedLite {
public:
    struct Deleter {
        void operator()(SharedGroupBarrier* barrier) const noexcept;
    };
    using Handle = Ptr<SharedGroupBarrier, Deleter>;
    using Clock = std::chrono::steady_clock;

    // A barrier with count 0; an empty handle when the pool cannot grow. A name longer than 62 characters
    // keeps its last 62; a null name counts as empty.
    static Handle create(const char* name);

    void add();
    void done();
    void wait();
    // True when the count reached 0 before the deadline.
    bool wait_until(Clock::time_point deadline);

    std::uint32_t pending();
    const char* name() const noexcept { return name_; }

    // The pool barriers come from (tests look at its counts).
    static ObjectPool& pool() noexcept;

private:
    explicit SharedGroupBarrier(const char* name);
    ~SharedGroupBarrier() = default;

    CriticalSection lock_;
    std::condition_variable_any condition_;
    std::uint32_t pending_ = 0;
    std::uint8_t name_length_ = 0;
    char name_[63] = {};
};

}  // namespace kx
