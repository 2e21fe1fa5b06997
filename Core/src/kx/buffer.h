// kx::IBuffer: a reference-counted block of bytes, held through kx::Ptr<kx::IBuffer> (BufferPtr). Counts change
// atomically, so handles may be copied and dropped on any thread; the bytes themselves are not guarded.
//
// - kx::EmptyBuffer: the process-wide buffer without bytes; dropping it to 0 references destroys nothing.
// - kx::MemBuffer: resizable storage aligned to 16 bytes; objects come from a pool, and a released buffer is
//   kept with its storage in a recycle cache of 128 for the next create().
// - kx::SharedBuffer: header and bytes in one heap block; the size never changes.
// Factories answer a failed allocation (reported through kx_out_of_memory) with an empty pointer; a failed
// resize leaves size, capacity and storage unchanged.
#pragma once

#include <atomic>
#include <cstdint>

#include "kx/ptr.h"

namespace kx {

class IBuffer {
public:
    virtual void add_ref() noexcept = 0;
    virtual void release() noexcept = 0;
    virtual std::uint64_t ref_count() const noexcept = 0;
    virtual std::uint8_t* data() noexcept = 0;
    virtual std::uint64_t size() const noexcept = 0;
    virtual ~IBuffer() = default;
    // What happens when the last reference goes.
    virtual void on_last_release() noexcept = 0;
};

using BufferPtr = Ptr<IBuffer>;

class RefCounted {
protected:
    std::atomic<std::uint64_t> count_{0};
};

template <class Interface>
class RefCountedImpl : public Interface, public RefCounted {
public:
    void add_ref() noexcept override { count_.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept override {
        if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            this->on_last_release();
    }
    std::uint64_t ref_count() const noexcept override { return count_.load(std::memory_order_relaxed); }
    void on_last_release() noexcept override { delete this; }
};

class EmptyBuffer final : public RefCountedImpl<IBuffer> {
public:
    static BufferPtr instance();

    std::uint8_t* data() noexcept override { return nullptr; }
    std::uint64_t size() const noexcept override { return 0; }
    void on_last_release() noexcept override {}
};

class ObjectPool;

class MemBuffer final : public RefCountedImpl<IBuffer> {
public:
    static BufferPtr create(std::uint64_t size);
    // Reuses `buffer` (which must hold a MemBuffer) at the new size, or creates one when it is empty; on success
    // `buffer` is left empty and the result holds the buffer. On failure the result is empty and `buffer` keeps
    // its buffer unchanged.
    static BufferPtr resize_or_create(BufferPtr&& buffer, std::uint64_t size);

    std::uint8_t* data() noexcept override { return data_; }
    std::uint64_t size() const noexcept override { return size_; }
    std::uint64_t capacity() const noexcept { return capacity_; }

    // Sets the size, first reallocating to exactly `size` bytes when it exceeds the capacity; false (and nothing
    // changed) when that fails.
    bool resize(std::uint64_t size) noexcept;
    // Reallocates the storage to exactly `bytes` bytes; false (and nothing changed) when that fails.
    bool reallocate(std::uint64_t bytes) noexcept;

    void on_last_release() noexcept override;
    ~MemBuffer() override;
    static void operator delete(void* object) noexcept;

    // The pool the objects come from (tests look at its counts).
    static ObjectPool& pool() noexcept;

private:
    MemBuffer() = default;
    friend class MemBufferCache;

    std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t capacity_ = 0;
};

class SharedBuffer final : public RefCountedImpl<IBuffer> {
public:
    static BufferPtr create(std::uint64_t size);

    std::uint8_t* data() noexcept override { return data_; }
    std::uint64_t size() const noexcept override { return size_; }
    void on_last_release() noexcept override;
    static void operator delete(void* object) noexcept;

private:
    explicit SharedBuffer(std::uint64_t size) noexcept;

    std::uint8_t* data_;
    std::uint64_t size_;
};

}  // namespace kx
