/*
 * Feeds the fast parser a file's bytes one fixed-size piece at a time. Take refills when it passes
 * a piece's end, and earlier pieces are counted in before_ so that Tell stays a file offset.
 */
#include "json_file_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace uvkhost {

JsonFileStream::JsonFileStream(int fd) : fd_(fd), buffer_(new char[pieceSize]) {
    next_ = end_ = buffer_.get();
    fill();
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (std::string_view(next_, std::size_t(end_ - next_)).substr(0, byteOrderMark.size()) == byteOrderMark)
        next_ += byteOrderMark.size();
}

void JsonFileStream::fill() {
    // end_ still marks the previous piece, so its length joins before_; an unusable piece adds
    // nothing, since its end_ was set to its start.
    before_ += std::size_t(end_ - buffer_.get());
    std::size_t size = 0;
    while (size < pieceSize) {
        const ssize_t n = ::read(fd_, buffer_.get() + size, pieceSize - size);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            unusable_ = true;
            break;
        }
        size += std::size_t(n);
    }
    if (std::memchr(buffer_.get(), 0, size))
        unusable_ = true;
    next_ = buffer_.get();
    end_ = unusable_ ? next_ : next_ + size;
}

}  // namespace uvkhost
