// kx::ZlibInflateReader: inflates a deflate stream that another reader (not owned, outliving this one) supplies,
// taking the source's bytes through peek and skip, so no input is copied. The user initialises the stream (raw
// deflate: inflateInit2 with window bits -15) before the first read; the destructor ends it. The stream ends at
// its final block: bytes of the source after it are never inflated. Throws kx::ZlibError for corrupt data and
// kx::ReadFormatError when the source cannot skip bytes it has just offered; a source that ends early ends the
// stream with what was inflated. One thread at a time.
#pragma once

#include <zlib.h>

#include <cstdint>

#include "kxvfs/reader.h"

namespace kx {

class ZlibInflateReader final : public Reader {
public:
    // `expected_total`: what remaining() reports until the stream ends and its real size is known.
    ZlibInflateReader(Reader* source, std::uint64_t expected_total);
    ~ZlibInflateReader() override;
    ZlibInflateReader(const ZlibInflateReader&) = delete;
    ZlibInflateReader& operator=(const ZlibInflateReader&) = delete;

    std::uint64_t read(void* destination, std::uint64_t n) override;
    std::uint64_t skip(std::uint64_t n) override;
    std::uint64_t remaining() override;
    const char* name() override { return ""; }
    ReadView peek() override;

    z_stream& stream() { return stream_; }
    // Whether inflate reached the stream's end (not merely the end of the source).
    bool stream_ended() const { return stream_ended_; }

private:
    // Inflates up to n bytes into the destination; 0 once the stream has ended.
    std::uint64_t step(std::uint8_t* destination, std::uint64_t n);
    // Consumes the bytes the stream has taken from the source.
    void release_window();
    std::uint64_t buffered() const { return peek_.block ? peek_.block->buffered() : 0; }

    Reader* source_;
    std::uint64_t produced_ = 0;
    std::uint64_t expected_total_;
    const std::uint8_t* window_ = nullptr;
    std::uint64_t window_length_ = 0;
    z_stream stream_{};
    bool finished_ = false;
    bool stream_ended_ = false;
    ReadAheadBlock::Holder peek_{1024, nullptr};
};

}  // namespace kx
