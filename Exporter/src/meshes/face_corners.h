// The corner layout shared by the mesh exports: each face owns three consecutive records holding its corners 2,
// 1 and 0 in that order, and three indices that run through its corners in the winding order (a, b, c) of the
// node, so a mirrored node keeps its faces' fronts.
#pragma once

#include <cstdint>

#include "host/mesh.h"
#include "host/node.h"
#include "meshes/export_vertex_weld.h"

struct CornerOrder {
    int a = 0, b = 1, c = 2;
};

// The record that holds corner k (0, 1 or 2) of the face whose records start at `first`.
inline std::uint32_t cornerRecord(std::uint32_t first, int k) { return first + 2 - std::uint32_t(k); }

// Appends the three zero records of the face, with their positions, and its three indices.
void appendFaceCorners(const Mesh& mesh, int face, const CornerOrder& order, ExportVertices& records,
                       ExportIndices& indices);

// Every face of the mesh in order, wound as the node is at t.
void appendMeshCorners(INode* node, TimeValue t, const Mesh& mesh, ExportVertices& records, ExportIndices& indices);
