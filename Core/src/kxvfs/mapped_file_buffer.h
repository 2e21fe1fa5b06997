// kxvfs::MappedFileBuffer: a read-only byte buffer over a whole-file mapping. It owns the file and mapping handles
// from create() on and closes them (after unmapping) when the last reference goes. Objects come from a pool.
#pragma once

#include "kx/buffer.h"
#include "win32/types.h"

namespace kx {
class ObjectPool;
}

namespace kxvfs {

class MappedFileBuffer final : public kx::RefCountedImpl<kx::IBuffer> {
public:
    // Maps `size` bytes (no view for 0). When the view cannot be made the handles are closed and the buffer has
    // no data and size 0. Null only when the pool cannot grow (the handles are then closed too).
    static kx::BufferPtr create(HANDLE file, HANDLE mapping, std::uint64_t size);

    std::uint8_t* data() noexcept override { return data_; }
    std::uint64_t size() const noexcept override { return size_; }
    ~MappedFileBuffer() override;
    static void operator delete(void* object) noexcept;

    static kx::ObjectPool& pool() noexcept;

private:
    MappedFileBuffer() = default;

    std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
    HANDLE file_ = nullptr;
    HANDLE mapping_ = nullptr;
};

}  // namespace kxvfs
