// Welding of face-corner records: records equal within 1e-5 (single precision, inclusive) in position, morph
// position, normal, morph normal and every texture coordinate, with the same number of texture sets and, unless
// the user settings switch smoothing off, the same smoothing group, become one. Skin weights take no part. The
// lowest-numbered record of a group survives unchanged; nothing is averaged. An index that names no record throws
// std::out_of_range. Host user-interface thread only (reads the user settings).
#pragma once

#include <cstdint>
#include <utility>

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

// A kd-tree over every value that equality compares (positions, normals, their morph targets, texture
// coordinates) that finds every record equal to a query. Records can only be equal with as many texture sets and,
// where groups count, the same smoothing group, so each such class has a tree of its own. A node splits its records
// at the median of the value that spreads widest among them: values that a crowd shares (the normal of a flat mesh,
// the plane it lies in) take no level, where each such level would send a search down both sides. A range whose
// records all hold the same values is not split: a search takes or leaves it whole, so a cluster of copies costs
// one test. Records with a NaN or an infinity equal nothing and take no part. It reads the smoothing switch once,
// when built.
class ExportVertexKdTree {
public:
    explicit ExportVertexKdTree(const ExportVertices& records);
    // Appends the index of every equal record, the query's own included when it is one of the records.
    void findEqual(const ExportVertex& query, ExportIndices& found) const;

private:
    // The split of a range whose items all hold the same values: it is not split, but taken or left whole.
    static constexpr std::uint32_t kUniform = 0xFFFFu;
    struct Range {
        std::uint32_t first, last;  // items in tree order
    };

    // The values of `record` into `values` (valueCount_ of them, texture sets it lacks as 0); false for a NaN or
    // an infinity.
    bool fillValues(const ExportVertex& record, float* values) const;
    std::uint64_t classOf(const ExportVertex& record) const;
    bool rowsNear(const float* a, const float* b) const;
    // Splits the items order[first, last) of one class; `rows` holds their live values.
    void build(const std::uint32_t* order, std::uint32_t* first, std::uint32_t* last, const kx::vector<float>& rows);
    void search(std::uint32_t first, std::uint32_t last, const float* query, ExportIndices& found) const;

    bool groupsCount_ = false;
    std::uint32_t valueCount_ = 12;
    // The values of the first record; those listed in fixed_ are the same in every record, those in live_ differ.
    kx::vector<float> common_;
    kx::vector<std::uint32_t> fixed_, live_;
    // Item-major, the live values of each, in tree order: a range's middle item is its node, the items before
    // and after it its two subtrees.
    kx::vector<float> keys_;
    kx::vector<std::uint32_t> record_;
    kx::vector<std::uint16_t> axis_;  // the splitting value of the node at each item
    kx::vector<std::pair<std::uint64_t, Range>> trees_;  // by class, ascending
};
