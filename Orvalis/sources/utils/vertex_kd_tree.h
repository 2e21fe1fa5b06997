// A kd-tree over one mesh's interleaved vertices (stride floats a vertex), splitting each range at
// its median on the widest of the first three floats, for tolerance queries of the weld. The tree is stored
// implicitly: one entry per vertex, ordered so that the median of every range is that range's node (ranges of up
// to 8 entries are leaves, scanned whole), and each entry
// carries its vertex's first three floats, so a search reads the whole vertex only near a match. Coordinates are
// ordered with NaN last, so a NaN never breaks the split. The data must outlive the tree.
#pragma once

#include <cstdint>

#include "kx/containers.h"

namespace model {

class VertexKdTree {
public:
    VertexKdTree(const kx::vector<float>& interleaved, std::uint32_t stride);

    // Appends every vertex of the tree that matches the query (stride floats): the fourth float bitwise equal,
    // every other one within tolerance. The query itself is found when it is a vertex of the tree without NaN.
    void findWithin(const float* query, float tolerance, kx::vector<std::uint32_t>& found) const;

private:
    struct Entry {
        float axes[3];
        std::uint32_t vertex;
    };

    void build(std::uint32_t begin, std::uint32_t end);
    std::uint32_t widestAxis(std::uint32_t begin, std::uint32_t end) const;
    void search(std::uint32_t begin, std::uint32_t end, const float* query, float tolerance,
                kx::vector<std::uint32_t>& found) const;
    bool matches(const Entry& entry, const float* query, float tolerance) const;

    const float* data_;
    std::uint32_t stride_;
    std::uint32_t axisCount_;
    kx::vector<Entry> entries_;
    kx::vector<std::uint8_t> splitAxes_;  // the split axis of the node at each position
};

}  // namespace model
