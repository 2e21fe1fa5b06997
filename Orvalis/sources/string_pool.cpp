#include "string_pool.h"

#include <cstring>
#include <type_traits>

namespace model {

StringPool::StringPool(std::size_t chunkSize) : chunkSize_(chunkSize) { index_.reserve(chunkSize / 8); }

std::size_t StringPool::find(const char* text) const {
    for (std::size_t i = 0; i < index_.size(); ++i)
        if (std::strcmp(index_[i], text) == 0)
            return i;
    return index_.size();
}

const char* StringPool::store(const char* text, std::size_t length) {
    // Chunks move when the list grows; their byte blocks must move with them, never be copied.
    static_assert(std::is_nothrow_move_constructible_v<Chunk>);
    if (chunks_.empty() || chunks_.back().bytes.size() - chunks_.back().used < length + 1) {
        Chunk chunk;
        // A text longer than a chunk gets a chunk of its own, exactly its size.
        chunk.bytes.resize(length + 1 > chunkSize_ ? length + 1 : chunkSize_, '\0');
        chunks_.push_back(std::move(chunk));
    }
    Chunk& chunk = chunks_.back();
    char* stored = chunk.bytes.data() + chunk.used;
    std::memcpy(stored, text, length + 1);
    chunk.used += length + 1;
    ++chunk.count;
    index_.push_back(stored);
    return stored;
}

const char* StringPool::intern(const char* text) {
    if (!text)
        text = "";
    const std::size_t found = find(text);
    if (found < index_.size())
        return index_[found];
    return store(text, std::strlen(text));
}

std::uint32_t StringPool::indexOf(const char* text) {
    if (!text)
        text = "";
    const std::size_t found = find(text);
    if (found < index_.size())
        return static_cast<std::uint32_t>(found);
    store(text, std::strlen(text));
    return static_cast<std::uint32_t>(index_.size() - 1);
}

void StringPool::serialize(kx::vector<std::uint8_t>& out) const {
    out.clear();
    out.reserve(chunks_.size() * chunkSize_);
    for (const Chunk& chunk : chunks_) {
        const auto* begin = reinterpret_cast<const std::uint8_t*>(chunk.bytes.data());
        out.insert(out.end(), begin, begin + chunk.used);
    }
}

}  // namespace model
