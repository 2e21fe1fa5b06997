// Corners that share their sources - mesh vertex, normal, smoothing group and the texture vertex of each set - get
// bit-equal records, so only the first of them needs building. The cache gives back the record index kept for the
// sources of an earlier corner. The caller keeps out the corners whose records their sources do not decide (a
// face's own normal, a NaN). A vertex at or past the count given is never cached.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kx/containers.h"

struct CornerSources {
    std::uint32_t vertex = 0;
    // Tells the corner's normal apart; equal pointers, equal normals.
    const void* normal = nullptr;
    std::uint32_t smoothingGroup = 0;
    // One entry per texture set.
    const std::uint32_t* textureVertices = nullptr;
};

class CornerCache {
public:
    static constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;

    CornerCache(std::size_t vertexCount, std::size_t setCount);

    // The record given for the same sources, or kUnknown.
    std::uint32_t find(const CornerSources& sources) const;
    void add(const CornerSources& sources, std::uint32_t record);

private:
    struct Entry {
        const void* normal;
        std::uint32_t smoothingGroup;
        std::uint32_t record;
        std::uint32_t next;
    };

    bool matches(std::uint32_t entry, const CornerSources& sources) const;

    std::size_t setCount_;
    // The entries of a vertex form a list through `next`, newest first.
    kx::vector<std::uint32_t> firstOfVertex_;
    kx::vector<Entry> entries_;
    // setCount_ texture vertices per entry.
    kx::vector<std::uint32_t> textureVertices_;
};
