// A kd-tree over chosen vertices of one mesh, splitting each range at its median on the widest of the vertices'
// first three floats, for tolerance queries of the weld where a grid does not serve. Vertex data comes as columns
// (see vertex_rows.h). The tree is stored implicitly: one entry per vertex, ordered so that the median of every range
// is that range's node (ranges of up to 8 entries are leaves, scanned whole), and each entry carries its vertex's
// first three floats, so a search reads the rest of a vertex only near a match. Coordinates are ordered with NaN
// last, so a NaN never breaks the split. The column data must outlive the tree.
#pragma once

#include <cstdint>

#include "kx/containers.h"
#include "utils/vertex_rows.h"

namespace model {

class VertexKdTree {
public:
    // Every row of interleaved data (stride floats a row); what a search finds are row numbers.
    VertexKdTree(const kx::vector<float>& interleaved, std::uint32_t stride);
    // The listed vertices of columns that make rows of stride floats; what a search finds are places in the list.
    VertexKdTree(kx::vector<VertexColumn> columns, std::uint32_t stride, kx::vector<std::uint32_t> vertices);

    // Appends every vertex of the tree that matches the query (stride floats): the fourth float bitwise equal,
    // every other one within tolerance. The query itself is found when it is a vertex of the tree without NaN.
    void findWithin(const float* query, float tolerance, kx::vector<std::uint32_t>& found) const;

private:
    struct Entry {
        float axes[3];
        std::uint32_t place;  // in vertices_
    };

    void build(std::uint32_t begin, std::uint32_t end);
    std::uint32_t widestAxis(std::uint32_t begin, std::uint32_t end) const;
    void search(std::uint32_t begin, std::uint32_t end, const float* query, float tolerance,
                kx::vector<std::uint32_t>& found) const;
    bool matches(const Entry& entry, const float* query, float tolerance) const;

    kx::vector<VertexColumn> columns_;
    std::uint32_t stride_;
    std::uint32_t axisCount_;
    kx::vector<std::uint32_t> vertices_;
    kx::vector<Entry> entries_;
    kx::vector<std::uint8_t> splitAxes_;  // the split axis of the node at each position
};

}  // namespace model
