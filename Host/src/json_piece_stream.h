// Up to three pieces of text, read one after the other as one stream by the fast parser; each piece is read where
// it lies, so they must outlive the stream. Tell() counts the bytes taken from every piece.
#pragma once

#include <array>
#include <cassert>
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

    // The position always holds a character, the NUL of the end at the last, so reading it needs no check and
    // taking it one: the parser asks for every character several times, and checks there cost a quarter of its time.
    Ch Peek() const { return *at_; }
    Ch Take() {
        const Ch c = *at_;
        if (++at_ == end_)
            advance();
        return c;
    }
    std::size_t Tell() const { return before_ + std::size_t(at_ - begin_); }

    // The rest of the piece being read, from the position on: a handler may read ahead in it, and then skip() what
    // it read, leaving at least one character of the piece.
    std::string_view ahead() const { return {at_, std::size_t(end_ - at_)}; }
    void skip(std::size_t count) {
        assert(count < std::size_t(end_ - at_));
        at_ += count;
    }

    // Writing is for parsing in place, which this stream is not for.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

private:
    static constexpr char kEnd[1] = {'\0'};

    void advance() {
        if (begin_ != kEnd)
            before_ += std::size_t(end_ - begin_);
        if (next_ == count_) {
            begin_ = at_ = kEnd;
            end_ = kEnd + 1;
            return;
        }
        begin_ = at_ = pieces_[next_].data();
        end_ = begin_ + pieces_[next_].size();
        ++next_;
    }

    std::array<std::string_view, 3> pieces_;  // none empty
    std::size_t count_ = 0;
    std::size_t next_ = 0;  // the piece after the one being read
    const char* begin_ = kEnd;
    const char* at_ = kEnd;
    const char* end_ = kEnd + 1;
    std::size_t before_ = 0;  // bytes of the pieces before this one
};

}  // namespace uvkhost
