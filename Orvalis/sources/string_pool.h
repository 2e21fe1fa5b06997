// model::StringPool: the string table of a model file under construction. Each distinct text is stored once,
// with its NUL, in order of first use; its index is that order. Stored copies never move, so the pointers
// that intern returns stay valid for the pool's lifetime. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kx/containers.h"

namespace model {

class StringPool {
public:
    explicit StringPool(std::size_t chunkSize = 4096);

    // The stored copy of text (null counts as ""), added on first use.
    const char* intern(const char* text);
    // Position of text in first-use order, adding it on first use.
    std::uint32_t indexOf(const char* text);
    // Replaces out with the stored texts, each followed by its NUL, in first-use order.
    void serialize(kx::vector<std::uint8_t>& out) const;

    std::size_t size() const { return index_.size(); }
    std::size_t chunkCount() const { return chunks_.size(); }

private:
    struct Chunk {
        kx::vector<char> bytes;
        std::uint32_t count = 0;
        std::uint64_t used = 0;
    };

    // Index in first-use order, or size() when absent.
    std::size_t find(const char* text) const;
    const char* store(const char* text, std::size_t length);

    std::size_t chunkSize_;
    kx::vector<Chunk> chunks_;
    kx::vector<const char*> index_;
};

}  // namespace model
