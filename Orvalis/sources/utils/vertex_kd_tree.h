// A kd-tree over chosen vertices of one mesh for tolerance queries of the weld where a grid does not serve. It keeps
// a copy of every float that the weld compares and that differs among its vertices (those alike in all of them are
// tested once a query), and splits each range at its median on whichever of them spreads widest: a crowd that shares
// one place is told apart by its normals or texture coordinates, and a search prunes on them as on positions. The
// fourth float, compared bit for bit, is ordered by its bits, the others as numbers. A range whose vertices all
// compare alike is not split, and a search takes or leaves it whole; ranges of up to 8 vertices are leaves, scanned
// whole. Vertex data comes as columns (see vertex_rows.h) and is read only while the tree is built.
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
    VertexKdTree(const kx::vector<VertexColumn>& columns, std::uint32_t stride,
                 const kx::vector<std::uint32_t>& vertices);

    // Appends every vertex of the tree that matches the query (stride floats): the fourth float bitwise equal,
    // every other one within tolerance. The query itself is found when it is a vertex of the tree whose other floats
    // are finite.
    void findWithin(const float* query, float tolerance, kx::vector<std::uint32_t>& found) const;

private:
    // The split of a range whose vertices all compare alike: it is not split, but taken or left whole. A vertex
    // has fewer floats (27 attributes of at most 255).
    static constexpr std::uint16_t kUniform = 0xFFFF;
    struct Scratch;

    // The place of a value of the live float `axis` in the tree's order of it, and the nearness and sameness of two.
    std::uint32_t orderKey(std::uint32_t axis, float value) const;
    bool near(std::uint32_t axis, float a, float b, float tolerance) const;
    bool same(std::uint32_t axis, float a, float b) const;
    const float* record(std::uint32_t at) const { return records_.data() + std::size_t(at) * recordSize_; }
    std::uint32_t placeAt(std::uint32_t at) const;
    // The live float to split the records [first, last) on, judged from every step-th of them, or kUniform.
    std::uint32_t splitAxis(std::uint32_t first, std::uint32_t last, std::uint32_t step, Scratch& scratch) const;
    void build(std::uint32_t first, std::uint32_t last, Scratch& scratch);
    // Places the record of the median value of `axis` at `middle`, those below it before and those above after.
    void splitAtMedian(std::uint32_t first, std::uint32_t middle, std::uint32_t last, std::uint32_t axis,
                       Scratch& scratch);
    bool rowMatches(const float* keys, const float* query, float tolerance) const;
    void search(std::uint32_t first, std::uint32_t last, const float* query, float tolerance,
                kx::vector<std::uint32_t>& found) const;

    // The floats of the first vertex; those listed in fixed_ are the same bits in every vertex, those in live_ differ.
    kx::vector<float> common_;
    kx::vector<std::uint32_t> fixed_, live_;
    bool bitwiseFirst_ = false;  // live_ starts with the fourth float
    // A record a vertex, in tree order: its live floats, then the bits of its place in the list of vertices. A
    // range's middle record is its node, the records before and after it its two subtrees.
    std::uint32_t recordSize_ = 0;
    kx::vector<float> records_;
    kx::vector<std::uint16_t> axes_;  // the split of the node at each record
};

}  // namespace model
