/*
 * Memory stream whose writes insert at the position and shift later bytes back; strings go out as
 * pool indices.
 */
#include "mem_binary_file.h"

#include <utility>

#include "binary_io.h"

namespace model {

MemBinaryFileW::MemBinaryFileW() { buffer_.reserve(4096); }

std::size_t MemBinaryFileW::write(const void* data, std::size_t n) {
    // After a seek past the end, e.g. to 10 on a 4-byte buffer, bytes 4 to 9 become zeros first.
    if (position_ > buffer_.size())
        buffer_.resize(position_, 0);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    buffer_.insert(buffer_.begin() + static_cast<std::ptrdiff_t>(position_), bytes, bytes + n);
    position_ += n;
    return n;
}

void MemBinaryFileW::writeString(const std::string& text) {
    io::writeUInt32(*this, strings_.indexOf(text.c_str()));
}

kx::vector<std::uint8_t> MemBinaryFileW::releaseBuffer() {
    position_ = 0;
    return std::exchange(buffer_, {});
}

}  // namespace model
