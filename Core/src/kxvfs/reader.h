// kx::Reader: streams the bytes of a file. kx::BufferReader reads a buffer in memory; kx::ReadAheadBlock is the
// read-ahead store of the streaming readers. Readers are owned by their caller, ended with release(), used by one
// thread at a time, and never throw on short input: they return short counts.
#pragma once

#include <cstdint>

#include "kx/buffer.h"

namespace kx {

struct ReadView {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
};

class Reader {
public:
    virtual ~Reader() = default;
    virtual void release() { delete this; }
    // Up to n bytes; the count copied.
    virtual std::uint64_t read(void* destination, std::uint64_t n) = 0;
    // Advances by up to n bytes; how far.
    virtual std::uint64_t skip(std::uint64_t n) = 0;
    virtual std::uint64_t remaining() = 0;
    virtual const char* name() { return ""; }
    // The bytes available now without advancing; empty at the end.
    virtual ReadView peek() = 0;
};

class BufferReader final : public Reader {
public:
    explicit BufferReader(BufferPtr buffer) : buffer_(std::move(buffer)) {}
    std::uint64_t read(void* destination, std::uint64_t n) override;
    std::uint64_t skip(std::uint64_t n) override;
    std::uint64_t remaining() override;
    ReadView peek() override;

private:
    BufferPtr buffer_;
    std::uint64_t position_ = 0;
};

// One allocation: begin, end, then `chunk` bytes; the bytes in [begin, end) are buffered and not yet consumed.
struct ReadAheadBlock {
    std::uint64_t begin;
    std::uint64_t end;

    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(this + 1); }
    std::uint64_t buffered() const { return end - begin; }
    // An empty block, or null when the memory cannot be had.
    static ReadAheadBlock* allocate(std::uint64_t chunk);
    static void free(ReadAheadBlock* block);

    struct Holder {
        std::uint64_t chunk;
        ReadAheadBlock* block;
    };
    struct Taken {
        std::uint64_t taken;
        std::uint8_t* destination;  // advanced by taken
        std::uint64_t left;         // n - taken
    };
    // Makes an empty block when n is below the threshold and there is none; hands out buffered bytes.
    static Taken take(Holder& holder, void* destination, std::uint64_t n, std::uint64_t threshold);
};

}  // namespace kx
