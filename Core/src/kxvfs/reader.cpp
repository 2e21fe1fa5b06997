#include "kxvfs/reader.h"

#include <algorithm>
#include <cstdlib>

#include "kx/memory.h"
#include <cstring>

namespace kx {

std::uint64_t BufferReader::read(void* destination, std::uint64_t n) {
    std::uint64_t k = std::min(n, remaining());
    if (k)
        std::memcpy(destination, buffer_->data() + position_, k);
    position_ += k;
    return k;
}

std::uint64_t BufferReader::skip(std::uint64_t n) {
    std::uint64_t k = std::min(n, remaining());
    position_ += k;
    return k;
}

std::uint64_t BufferReader::remaining() {
    return buffer_ ? buffer_->size() - position_ : 0;
}

ReadView BufferReader::peek() {
    if (!buffer_ || !remaining())
        return {};
    return {buffer_->data() + position_, remaining()};
}

ReadAheadBlock* ReadAheadBlock::allocate(std::uint64_t chunk) {
    auto* block = static_cast<ReadAheadBlock*>(kx_malloc(sizeof(ReadAheadBlock) + chunk));
    if (block)
        block->begin = block->end = 0;
    return block;
}

void ReadAheadBlock::free(ReadAheadBlock* block) {
    std::free(block);
}

ReadAheadBlock::Taken ReadAheadBlock::take(Holder& holder, void* destination, std::uint64_t n,
                                           std::uint64_t threshold) {
    auto* out = static_cast<std::uint8_t*>(destination);
    if (n < threshold && !holder.block)
        holder.block = allocate(holder.chunk);
    std::uint64_t k = 0;
    if (holder.block && holder.block->buffered()) {
        k = std::min(n, holder.block->buffered());
        std::memcpy(out, holder.block->bytes() + holder.block->begin, k);
        holder.block->begin += k;
    }
    return {k, out + k, n - k};
}

}  // namespace kx
