#include "kxvfs/overlapped_file_reader.h"

#include <algorithm>

namespace kxvfs {

namespace {
constexpr std::uint64_t kPeekCapacity = 0x100000;
// Smaller reads go through the peek block, so a run of small reads can be served from memory once peeked.
constexpr std::uint64_t kBlockThreshold = 0x20000;
}  // namespace

OverlappedFileReader::OverlappedFileReader(OverlappedFile* file, std::uint64_t start, std::uint64_t end)
    : file_(file), position_(start), end_(std::max(start, end)), holder_{kPeekCapacity, nullptr} {}

OverlappedFileReader::~OverlappedFileReader() {
    kx::ReadAheadBlock::free(holder_.block);
}

std::uint64_t OverlappedFileReader::read(void* destination, std::uint64_t n) {
    kx::ReadAheadBlock::Taken taken = kx::ReadAheadBlock::take(holder_, destination, n, kBlockThreshold);
    std::uint64_t want = std::min(left(), taken.left);
    if (want == 0)
        return taken.taken;
    std::uint64_t got = file_->read_at(position_, taken.destination, want);
    position_ += got;
    return taken.taken + got;
}

std::uint64_t OverlappedFileReader::skip(std::uint64_t n) {
    std::uint64_t from_block = std::min(n, buffered());
    if (from_block)
        holder_.block->begin += from_block;
    std::uint64_t further = std::min(left(), n - from_block);
    position_ += further;
    return from_block + further;
}

std::uint64_t OverlappedFileReader::remaining() {
    return left() + buffered();
}

kx::ReadView OverlappedFileReader::peek() {
    if (!holder_.block)
        holder_.block = kx::ReadAheadBlock::allocate(holder_.chunk);
    kx::ReadAheadBlock* block = holder_.block;
    if (!block)
        return {};
    if (!block->buffered()) {
        block->begin = block->end = 0;
        if (std::uint64_t want = std::min(left(), holder_.chunk)) {
            block->end = file_->read_at(position_, block->bytes(), want);
            position_ += block->end;
        }
    }
    return {block->bytes() + block->begin, block->buffered()};
}

}  // namespace kxvfs
