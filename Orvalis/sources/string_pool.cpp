/*
 * Stores each distinct text once in fixed-size char chunks and hands out its pointer or index.
 * lookUp is the only way in: it finds a text through positions_, whose keys view the stored bytes.
 * Otherwise it calls store, which copies the text and its NUL into the last chunk or a new one and
 * appends the pointer to index_, so an index is a position in index_. intern and indexOf both go
 * through lookUp. serialize copies each chunk's used bytes in turn, which is first-use order
 * because chunks are filled one after another.
 */
#include "string_pool.h"

#include <cstring>
#include <type_traits>

namespace model {

StringPool::StringPool(std::size_t chunkSize) : chunkSize_(chunkSize) { index_.reserve(chunkSize / 8); }

void StringPool::store(std::string_view text) {
    // Chunks move when the list grows; their byte blocks must move with them, never be copied.
    static_assert(std::is_nothrow_move_constructible_v<Chunk>);
    const std::size_t length = text.size();
    // A new chunk is opened when the last one's free bytes cannot hold the text plus its NUL. With
    // chunk size 4096 and 4090 used, 6 bytes are free: a 5-byte text fits, a 6-byte one starts a
    // new chunk, and the old chunk's unused tail is never serialized.
    if (chunks_.empty() || chunks_.back().bytes.size() - chunks_.back().used < length + 1) {
        Chunk chunk;
        // A text longer than a chunk gets a chunk of its own, exactly its size.
        chunk.bytes.resize(length + 1 > chunkSize_ ? length + 1 : chunkSize_, '\0');
        chunks_.push_back(std::move(chunk));
    }
    Chunk& chunk = chunks_.back();
    // The copy goes at the chunk's used offset, and used is advanced only after the map insert
    // succeeds.
    char* stored = chunk.bytes.data() + chunk.used;
    std::memcpy(stored, text.data(), length);
    stored[length] = '\0';
    index_.push_back(stored);
    // If the map insert throws, the pointer just added is popped and used stays unchanged, so the
    // written bytes are simply overwritten by the next store.
    try {
        positions_.emplace(std::string_view(stored, length), static_cast<std::uint32_t>(index_.size() - 1));
    } catch (...) {
        index_.pop_back();
        throw;
    }
    chunk.used += length + 1;
    ++chunk.count;
}

std::uint32_t StringPool::lookUp(const char* text) {
    // A null text is looked up and stored as the empty text, which occupies one NUL byte.
    const std::string_view key(text ? text : "");
    const auto found = positions_.find(key);
    if (found != positions_.end())
        return found->second;
    store(key);
    return static_cast<std::uint32_t>(index_.size() - 1);
}

const char* StringPool::intern(const char* text) { return index_[lookUp(text)]; }

std::uint32_t StringPool::indexOf(const char* text) { return lookUp(text); }

void StringPool::serialize(kx::vector<std::uint8_t>& out) const {
    out.clear();
    out.reserve(chunks_.size() * chunkSize_);
    for (const Chunk& chunk : chunks_) {
        const auto* begin = reinterpret_cast<const std::uint8_t*>(chunk.bytes.data());
        out.insert(out.end(), begin, begin + chunk.used);
    }
}

}  // namespace model
