// Welding of face-corner records: records equal within 1e-5 (single precision, inclusive) in position, morph
// position, normal, morph normal and every texture coordinate, with the same number of texture sets and, unless
// the user settings switch smoothing off, the same smoothing group, become one. Skin weights take no part. The
// lowest-numbered record of a group survives unchanged; nothing is averaged. An index that names no record throws
// std::out_of_range. Host user-interface thread only (reads the user settings).
#pragma once

#include <cstdint>

#include "kx/containers.h"
#include "meshes/export_vertex.h"

using ExportVertices = kx::vector<ExportVertex>;
using ExportIndices = kx::vector<std::uint32_t>;

bool exportVerticesEqual(const ExportVertex& a, const ExportVertex& b);

// Drops records that no index names and lowers the indices to match; returns how many were dropped.
std::uint32_t removeUnusedExportVertices(ExportVertices& records, ExportIndices& indices);

// Drops unused records, then merges equal ones and rewrites the indices. Equal records are found through a grid
// over the positions, or through the kd tree below where the records crowd together.
void weldExportVertices(ExportVertices& records, ExportIndices& indices);

// A kd-tree over the records' positions and normals (keys 0-5, one per level in turn) that finds every record
// equal to a query. Records whose six keys are bit for bit the same share one tree node, so the corners of one
// mesh vertex cost one node. It borrows the records, which must outlive it unchanged.
class ExportVertexKdTree {
public:
    explicit ExportVertexKdTree(const ExportVertices& records);
    // Appends the index of every equal record, the query's own included when it is one of the records.
    void findEqual(const ExportVertex& query, ExportIndices& found) const;

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    static constexpr std::uint32_t kKeyCount = 6;
    // The keys travel with the index, so building and searching read memory in order and touch a record only
    // to confirm a match.
    struct Item {
        float keys[kKeyCount];
        std::uint32_t group;
    };
    struct TreeNode {
        Item item;
        std::uint32_t left = kNone;
        std::uint32_t right = kNone;
    };

    std::uint32_t build(Item* first, Item* last, std::uint32_t depth);
    void search(std::uint32_t node, std::uint32_t depth, const ExportVertex& query, const float* keys,
                ExportIndices& found) const;

    const ExportVertices& records_;
    // Records of a group in ascending order: the first, then each one's next (kNone ends the list).
    kx::vector<std::uint32_t> firstOfGroup_;
    kx::vector<std::uint32_t> nextInGroup_;
    kx::vector<TreeNode> pool_;
    std::uint32_t root_ = kNone;
};
