#include "kxvfs/mem_reader.h"

#include <algorithm>
#include <cstring>

namespace kxvfs {

MemReader::MemReader(kx::BufferPtr buffer, std::string_view name) : buffer_(std::move(buffer)) {
    name_length_ = static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), 256));
    std::memcpy(name_, name.data(), name_length_);
    name_[name_length_] = '\0';
}

std::uint64_t MemReader::size() {
    return buffer_ ? buffer_->size() : 0;
}

std::uint64_t MemReader::read(void* destination, std::uint64_t n) {
    std::uint64_t total = size();
    if (position_ >= total)
        return 0;
    std::uint64_t count = std::min(n, total - position_);
    std::memcpy(destination, buffer_->data() + position_, count);
    position_ += count;
    return count;
}

bool MemReader::seek(std::uint64_t position) {
    position_ = std::min(position, size());
    return true;
}

bool MemReader::skip(std::uint64_t n) {
    std::uint64_t total = size();
    if (position_ > total || total - position_ < n)
        return false;
    position_ += n;
    return true;
}

}  // namespace kxvfs
