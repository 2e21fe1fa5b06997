/*
 * Builds readers over an open file. make_reader copies a remainder of up to 1 MiB into memory, and
 * FileReaderImpl streams larger ones, mixing bytes already buffered by peek with direct reads from
 * the file. The read-ahead block is allocated by the first peek and freed in the destructor. read,
 * skip and remaining each account for the bytes still in the block before they touch the file.
 */
#include "kxvfs/file_reader.h"

#include <algorithm>
#include <new>

namespace kxvfs {

namespace {
constexpr std::uint64_t kMemoryReaderLimit = 0x100000;
constexpr std::uint64_t kBlockThreshold = 0x20000;
}  // namespace

FileReaderImpl::~FileReaderImpl() {
    kx::ReadAheadBlock::free(holder_.block);
}

std::uint64_t FileReaderImpl::read(void* destination, std::uint64_t n) {
    // Bytes that peek buffered are handed out first; take reports how many it copied, where the
    // copy stops and how many are left.
    kx::ReadAheadBlock::Taken taken = kx::ReadAheadBlock::take(holder_, destination, n, kBlockThreshold);
    if (taken.left == 0)
        return taken.taken;
    return taken.taken + file_->read(taken.destination, taken.left);
}

std::uint64_t FileReaderImpl::skip(std::uint64_t n) {
    std::uint64_t consumed = 0;
    if (holder_.block) {
        consumed = std::min(n, holder_.block->buffered());
        holder_.block->begin += consumed;
    }
    if (consumed == n)
        return n;
    // The rest is skipped by seeking; when the seek fails, only the buffered part counts as
    // skipped.
    return file_->seek(file_->tell() + (n - consumed)) ? n : consumed;
}

std::uint64_t FileReaderImpl::remaining() {
    std::uint64_t size = file_->size(), position = file_->tell();
    // The file's position is already past the buffered bytes, so they are added back.
    return (size > position ? size - position : 0) + (holder_.block ? holder_.block->buffered() : 0);
}

kx::ReadView FileReaderImpl::peek() {
    if (!holder_.block)
        holder_.block = kx::ReadAheadBlock::allocate(holder_.chunk);
    kx::ReadAheadBlock* block = holder_.block;
    if (!block)
        return {};
    // Refilled only when empty, so repeated peeks return the same bytes until read or skip consume
    // them.
    if (!block->buffered()) {
        block->begin = 0;
        block->end = file_->read(block->bytes(), holder_.chunk);
    }
    if (!block->buffered())
        return {};
    return {block->bytes() + block->begin, block->buffered()};
}

kx::Reader* make_reader(IFile* file) {
    std::uint64_t size = file->size(), position = file->tell();
    std::uint64_t rest = size > position ? size - position : 0;
    // Example: 4 KiB left of a 10 KiB file gives a BufferReader of 4 KiB, while 2 MiB left is
    // streamed.
    if (rest <= kMemoryReaderLimit) {
        if (kx::BufferPtr buffer = kx::MemBuffer::create(rest)) {
            // A short read would leave bytes in the buffer that the file never gave.
            if (rest && file->read(buffer->data(), rest) != rest)
                return nullptr;
            // The buffer moves into the reader, and the file is left at its end.
            return new (std::nothrow) kx::BufferReader(std::move(buffer));
        }
    }
    return new (std::nothrow) FileReaderImpl(file, kMemoryReaderLimit);
}

}  // namespace kxvfs
