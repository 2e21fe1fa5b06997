// model::StringPool: the string table of a model file under construction. Each distinct text is stored once,
// with its NUL, in order of first use; its index is that order. Stored copies never move, so the pointers
// that intern returns stay valid for the pool's lifetime. Lookups are by hash, so filling the pool stays
// linear in the number of texts. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

    // Position in first-use order, storing text first when it is new.
    std::uint32_t lookUp(const char* text);
    void store(std::string_view text);

    std::size_t chunkSize_;
    kx::vector<Chunk> chunks_;
    kx::vector<const char*> index_;
    // Keys view the stored copies, which never move.
    kx::unordered_map<std::string_view, std::uint32_t> positions_;
};

}  // namespace model
