// Up to three pieces of text, read one after the other as one stream by the fast parser; each piece is read where
// it lies, so they must outlive the stream. Tell() counts the bytes taken from every piece.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace uvkhost {

class PieceStream {
public:
    using Ch = char;

    PieceStream(std::initializer_list<std::string_view> pieces) {
        for (const std::string_view piece : pieces)
            if (!piece.empty() && count_ < pieces_.size())
                pieces_[count_++] = piece;
        advance();
    }

    Ch Peek() const { return at_ < end_ ? *at_ : '\0'; }
    Ch Take() {
        const Ch c = Peek();
        if (at_ < end_ && ++at_ == end_)
            advance();
        return c;
    }
    std::size_t Tell() const { return before_ + std::size_t(at_ - begin_); }

    // Writing is for parsing in place, which this stream is not for.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

private:
    void advance() {
        if (next_ == count_)
            return;
        before_ += std::size_t(end_ - begin_);
        begin_ = at_ = pieces_[next_].data();
        end_ = begin_ + pieces_[next_].size();
        ++next_;
    }

    std::array<std::string_view, 3> pieces_;  // none empty
    std::size_t count_ = 0;
    std::size_t next_ = 0;  // the piece after the one being read
    const char* begin_ = nullptr;
    const char* at_ = nullptr;
    const char* end_ = nullptr;
    std::size_t before_ = 0;  // bytes of the pieces before this one
};

}  // namespace uvkhost
