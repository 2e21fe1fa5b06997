/*
 * Implements the buffer kinds behind BufferPtr. A MemBuffer has a growable, 16-byte-aligned block,
 * and its object lives in a pooled slot. When it is released it is emptied and offered to the
 * process cache, which create draws from first; only when the cache is absent or refuses is it
 * destroyed and its slot returned. A SharedBuffer is fixed in size, with header and bytes in one
 * kx_malloc block. The empty buffer is a single static object.
 */
#include "kx/buffer.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "kx/memory.h"
#include "kx/mem_buffer_cache.h"
#include "kx/object_pool.h"
#include "win32/aligned_memory.h"

namespace kx {
namespace {

constexpr std::size_t storage_alignment = 16;

constinit ObjectPool mem_buffer_pool("kx/buffer.h", sizeof(MemBuffer), 256);

}  // namespace

BufferPtr EmptyBuffer::instance() {
    static EmptyBuffer empty;
    return BufferPtr(&empty);
}

ObjectPool& MemBuffer::pool() noexcept {
    return mem_buffer_pool;
}

// Sets the capacity to exactly `bytes`, clamping the size when it shrinks. The SIZE_MAX check
// matters where size_t is narrower than 64 bits, and a null result for 0 bytes is not a failure.
// On failure the old storage and capacity stay.
bool MemBuffer::reallocate(std::uint64_t bytes) noexcept {
    if (bytes > SIZE_MAX) {
        kx_out_of_memory("kx_realloc", static_cast<std::int64_t>(bytes));
        return false;
    }
    void* storage = _aligned_realloc(data_, static_cast<std::size_t>(bytes), storage_alignment);
    if (!storage && bytes != 0) {
        kx_out_of_memory("kx_realloc", static_cast<std::int64_t>(bytes));
        return false;
    }
    data_ = static_cast<std::uint8_t*>(storage);
    capacity_ = bytes;
    if (size_ > capacity_)
        size_ = capacity_;
    return true;
}

// Only grows: with a 1 MiB capacity, resize(100) keeps the block and sets the size to 100, so a
// recycled buffer keeps its storage.
bool MemBuffer::resize(std::uint64_t size) noexcept {
    if (size > capacity_ && !reallocate(size))
        return false;
    size_ = size;
    return true;
}

BufferPtr MemBuffer::create(std::uint64_t size) {
    MemBufferCache* cache = MemBufferCache::instance();
    if (MemBuffer* recycled = cache ? cache->pop() : nullptr) {
        if (recycled->resize(size))
            return BufferPtr(recycled);
        // A cached buffer that cannot grow goes back through the release path, to the cache or
        // freed, rather than being lost.
        recycled->on_last_release();
        return {};
    }
    void* slot = mem_buffer_pool.acquire();
    if (!slot)
        return {};
    auto* buffer = new (slot) MemBuffer();
    if (!buffer->resize(size)) {
        // delete runs the destructor and then the class operator delete, which returns the slot to
        // the pool.
        delete buffer;
        return {};
    }
    return BufferPtr(buffer);
}

BufferPtr MemBuffer::resize_or_create(BufferPtr&& buffer, std::uint64_t size) {
    if (!buffer)
        return create(size);
    // `buffer` must hold a MemBuffer; on failure it is not moved from, so the caller still holds
    // it.
    if (!static_cast<MemBuffer*>(buffer.get())->resize(size))
        return {};
    return std::move(buffer);
}

void MemBuffer::on_last_release() noexcept {
    // The size is reset so the next user of a cached buffer starts empty, while the capacity is
    // kept.
    size_ = 0;
    MemBufferCache* cache = MemBufferCache::instance();
    if (cache && cache->push(this))
        return;
    delete this;
}

MemBuffer::~MemBuffer() {
    _aligned_free(data_);
}

void MemBuffer::operator delete(void* object) noexcept {
    mem_buffer_pool.release(object);
}

static_assert(sizeof(SharedBuffer) == 32, "the bytes follow a 32-byte header");

// The bytes start right after the 32-byte header, in the same block.
SharedBuffer::SharedBuffer(std::uint64_t size) noexcept
    : data_(reinterpret_cast<std::uint8_t*>(this) + sizeof(SharedBuffer)), size_(size) {}

BufferPtr SharedBuffer::create(std::uint64_t size) {
    // A size near the top of the range would wrap the block size around; treat it as the failure it is.
    void* block = size <= SIZE_MAX - sizeof(SharedBuffer)
                      ? kx_malloc(sizeof(SharedBuffer) + static_cast<std::size_t>(size))
                      : (kx_out_of_memory("kx_malloc", static_cast<std::int64_t>(size)), nullptr);
    if (!block) {
        kx_out_of_memory("SharedBuffer", static_cast<std::int64_t>(size));
        return {};
    }
    return BufferPtr(new (block) SharedBuffer(size));
}

void SharedBuffer::on_last_release() noexcept {
    delete this;
}

void SharedBuffer::operator delete(void* object) noexcept {
    std::free(object);
}

}  // namespace kx
