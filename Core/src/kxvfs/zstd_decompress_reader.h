// kx::ZstdDecompressReader: the content of one zstd frame that another reader (the source, not owned, outliving
// this one) delivers. Reads of 256 bytes and more decompress straight into the caller's memory; smaller reads,
// skip and peek go through a 1 KiB block. remaining() is the expected total given at construction until the frame
// ends, then the real size. Decompression errors throw kx::ZstdError (the reader is finished afterwards); a source
// that cannot skip bytes it has just offered throws kx::ReadFormatError. One thread at a time.
//
// Streaming contexts come from a process-wide lock-free cache that keeps at most 8 idle ones; a reader takes one
// when it is built and gives it back reset when it is destroyed.
#pragma once

#include <cstdint>

#include "kxvfs/reader.h"

namespace kx {

struct ZstdStreamContext;

class ZstdDecompressReader final : public Reader {
public:
    // Throws std::bad_alloc when no context can be had.
    ZstdDecompressReader(Reader* source, std::uint64_t expected_total);
    ~ZstdDecompressReader() override;
    ZstdDecompressReader(const ZstdDecompressReader&) = delete;
    ZstdDecompressReader& operator=(const ZstdDecompressReader&) = delete;

    std::uint64_t read(void* destination, std::uint64_t n) override;
    std::uint64_t skip(std::uint64_t n) override;
    std::uint64_t remaining() override;
    kx::ReadView peek() override;
    // Whether the frame came to its end (not through an error).
    bool frame_ended() const { return frame_ended_; }

private:
    // Decompresses up to n bytes into destination; notes the real total when the frame ends.
    std::uint64_t step(void* destination, std::uint64_t n);
    // produced_ counts every byte out of the decoder, peeked ones included.
    std::uint64_t buffered() const { return holder_.block ? holder_.block->buffered() : 0; }

    ZstdStreamContext* context_;
    std::uint64_t produced_ = 0;
    std::uint64_t expected_;
    Reader* source_;
    ReadAheadBlock::Holder holder_;
    bool frame_ended_ = false;
};

// Idle contexts in the cache (for tests).
std::uint32_t zstd_stream_contexts_cached();

}  // namespace kx
