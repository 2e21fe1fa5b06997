#include "kxvfs/mapped_file_buffer.h"

#include <new>

#include "kx/object_pool.h"
#include "win32/file_mapping.h"
#include "win32/files.h"
#include "win32/sync.h"

namespace kxvfs {

kx::ObjectPool& MappedFileBuffer::pool() noexcept {
    static kx::ObjectPool instance("kxvfs\\MappedFileBuffer", sizeof(MappedFileBuffer), 64);
    return instance;
}

namespace {
void close_valid(HANDLE& handle) {
    if (handle && handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}
}  // namespace

kx::BufferPtr MappedFileBuffer::create(HANDLE file, HANDLE mapping, std::uint64_t size) {
    void* slot = pool().acquire();
    if (!slot) {
        close_valid(mapping);
        close_valid(file);
        return nullptr;
    }
    auto* buffer = new (slot) MappedFileBuffer;
    buffer->file_ = file;
    buffer->mapping_ = mapping;
    buffer->size_ = size;
    if (size) {
        buffer->data_ = static_cast<std::uint8_t*>(MapViewOfFileEx(mapping, FILE_MAP_READ, 0, 0, 0, nullptr));
        if (!buffer->data_) {
            close_valid(buffer->mapping_);
            close_valid(buffer->file_);
            buffer->size_ = 0;
        }
    }
    return kx::BufferPtr(buffer);
}

MappedFileBuffer::~MappedFileBuffer() {
    if (data_)
        UnmapViewOfFile(data_);
    data_ = nullptr;
    close_valid(mapping_);
    close_valid(file_);
}

void MappedFileBuffer::operator delete(void* object) noexcept {
    pool().release(object);
}

}  // namespace kxvfs
