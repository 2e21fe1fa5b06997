// The seams between separately exported meshes: clusters of vertices of different nodes that lie within 0.001 of
// each other on every axis and share a smoothing bit, in nodes whose boxes touch and that belong to the same level
// of detail. The clusters are those of a scan over every two nodes (in order, the earlier first), every vertex of
// the earlier and every vertex of the later one: each match joins the first cluster whose head lies in the
// earlier vertex's place, shares one of its bits and belongs to its level, or starts a cluster headed by the
// earlier vertex. A grid over the places finds the matches and the clusters, so the cost follows the vertices and
// the matches, not the square of the nodes, of a crowd of places or of a node's own vertices.
#pragma once

#include <cstdint>

#include <osg/Vec3d>

#include "kx/containers.h"

struct SeamVertex {
    osg::Vec3d position;
    std::uint32_t bits;  // smoothing bits, not 0
};

struct SeamNode {
    kx::vector<SeamVertex> vertices;
    osg::Vec3d min, max;                  // the box of the vertices
    std::uint32_t bits = 0;               // every bit of its vertices
    const void* group = nullptr;          // its level of detail (the node that heads it), null for none
};

struct SeamPlace {
    std::uint32_t node, vertex;
    friend bool operator==(const SeamPlace&, const SeamPlace&) = default;
};

struct SeamCluster {
    SeamPlace head;
    kx::vector<SeamPlace> members;  // in the order they matched; a vertex may match more than once
};

// Sets the node's box and bits from its vertices.
void setBoxAndBits(SeamNode& node);

kx::vector<SeamCluster> findSeamClusters(const kx::vector<SeamNode>& nodes);

namespace seam_testing {

// What spreads the cells of the grid over its keys (null: a mix of every bit of the cell's three numbers), so that a
// test can make many cells share one key. Returns the previous one.
using CellKey = std::uint64_t (*)(double x, double y, double z);
CellKey setCellKey(CellKey key);

}  // namespace seam_testing
