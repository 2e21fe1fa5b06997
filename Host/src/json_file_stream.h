// A scene file's bytes for the fast parser, read from an open file in pieces of a fixed size, so a large scene is
// never held whole in memory. A leading UTF-8 byte-order mark is skipped. The parser takes a NUL byte for the end
// of the text, so a piece holding one marks the stream as unusable, as does a read error: the caller then reads
// the file whole with the parser of record.
#pragma once

#include <cstddef>
#include <memory>

namespace uvkhost {

class JsonFileStream {
public:
    using Ch = char;

    explicit JsonFileStream(int fd);

    Ch Peek() const { return next_ < end_ ? *next_ : '\0'; }
    Ch Take() {
        const Ch c = Peek();
        if (next_ < end_ && ++next_ == end_)
            fill();
        return c;
    }
    std::size_t Tell() const { return before_ + std::size_t(next_ - buffer_.get()); }

    // Writing is for parsing in place, which this stream is not for.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

    // Every byte was read and none was NUL.
    bool whole() const { return !unusable_ && next_ == end_; }

private:
    void fill();

    static constexpr std::size_t pieceSize = 1 << 20;
    const int fd_;
    std::unique_ptr<char[]> buffer_;
    const char* next_ = nullptr;
    const char* end_ = nullptr;
    std::size_t before_ = 0;  // bytes of the pieces before this one
    bool unusable_ = false;
};

}  // namespace uvkhost
