#include "kxvfs/zlib_inflate_reader.h"

#include <algorithm>

#include "kxvfs/read_error.h"

namespace kx {

namespace {
constexpr std::uint64_t kStepLimit = 0xFFFFFFFF;  // the stream counts its output in 32 bits
constexpr std::uint64_t kBlockThreshold = 256;
}  // namespace

ZlibInflateReader::ZlibInflateReader(Reader* source, std::uint64_t expected_total)
    : source_(source), expected_total_(expected_total) {}

ZlibInflateReader::~ZlibInflateReader() {
    inflateEnd(&stream_);
    ReadAheadBlock::free(peek_.block);
}

void ZlibInflateReader::release_window() {
    if (window_length_ && source_->skip(window_length_) < window_length_)
        throw ReadFormatError();
    window_ = nullptr;
    window_length_ = 0;
}

std::uint64_t ZlibInflateReader::step(std::uint8_t* destination, std::uint64_t n) {
    if (finished_ || n == 0)
        return 0;
    n = std::min(n, kStepLimit);
    stream_.next_out = destination;
    stream_.avail_out = static_cast<uInt>(n);
    for (;;) {
        if (stream_.avail_in == 0) {
            release_window();
            ReadView view = source_->peek();
            window_ = view.data;
            window_length_ = std::min(view.size, kStepLimit);
            stream_.next_in = const_cast<Bytef*>(window_);
            stream_.avail_in = static_cast<uInt>(window_length_);
        }
        int result = inflate(&stream_, Z_SYNC_FLUSH);
        if (stream_.avail_in == 0)
            release_window();
        std::uint64_t produced = n - stream_.avail_out;
        if (result == Z_STREAM_END) {
            finished_ = true;
            stream_ended_ = true;
            return produced;
        }
        if (result == Z_BUF_ERROR) {
            if (stream_.avail_out == 0)
                return produced;
            if (stream_.avail_in == 0) {
                finished_ = true;  // the source ended before the stream did
                return produced;
            }
            continue;
        }
        if (result != Z_OK)
            throw ZlibError(result, stream_.msg);
        if (stream_.avail_out == 0)
            return produced;
    }
}

std::uint64_t ZlibInflateReader::read(void* destination, std::uint64_t n) {
    ReadAheadBlock::Taken taken = ReadAheadBlock::take(peek_, destination, n, kBlockThreshold);
    produced_ += taken.taken;
    bool was_finished = finished_;
    std::uint64_t inflated = step(taken.destination, taken.left);
    produced_ += inflated;
    if (finished_ && !was_finished)
        expected_total_ = produced_;
    return taken.taken + inflated;
}

std::uint64_t ZlibInflateReader::skip(std::uint64_t n) {
    std::uint64_t skipped = std::min(n, buffered());
    if (skipped)
        peek_.block->begin += skipped;
    produced_ += skipped;
    if (skipped == n)
        return skipped;
    if (!peek_.block)
        peek_.block = ReadAheadBlock::allocate(peek_.chunk);
    if (!peek_.block)
        return skipped;
    while (skipped < n) {
        bool was_finished = finished_;
        std::uint64_t got = step(peek_.block->bytes(), std::min(n - skipped, peek_.chunk));
        skipped += got;
        produced_ += got;
        if (finished_ && !was_finished)
            expected_total_ = produced_;
        if (got == 0)
            break;
    }
    return skipped;
}

std::uint64_t ZlibInflateReader::remaining() {
    // Peeked bytes are not produced yet, so the expected total already counts them; a stream may inflate to
    // more than the size it was announced with.
    std::uint64_t left = expected_total_ > produced_ ? expected_total_ - produced_ : 0;
    return std::max(left, buffered());
}

ReadView ZlibInflateReader::peek() {
    if (!buffered()) {
        if (!peek_.block)
            peek_.block = ReadAheadBlock::allocate(peek_.chunk);
        if (!peek_.block)
            return {};
        bool was_finished = finished_;
        peek_.block->begin = 0;
        peek_.block->end = step(peek_.block->bytes(), peek_.chunk);
        if (finished_ && !was_finished)
            expected_total_ = produced_ + peek_.block->end;
    }
    return {peek_.block->bytes() + peek_.block->begin, buffered()};
}

}  // namespace kx
