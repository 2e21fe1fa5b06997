// Functions over a mesh's vertices that follow the control-index convention: with a 3-float POSITION0 every
// vertex follows every control slot; with 4 floats the fourth is the vertex's slot (rounded half up); with
// any other count no vertex is selected. Matrices act on row vectors; nothing is divided by w.
// Vertex and index access is checked (std::out_of_range "invalid vector subscript").
#pragma once

#include <cstdint>

#include <osg/Matrixd>

#include "bounding_box.h"
#include "vertices.h"

namespace model::utils {

// Moves the selected positions and POSITION1 by m; normals, tangents and binormals (both sets) by the normal
// matrix of m, renormalised.
void transformVertices(Vertices& vertices, const osg::Matrixd& m, std::uint32_t controlIndex);

// The box of the selected positions; the empty box without them.
BoundingBox calcVerticesBoundingBox(const Vertices& vertices, std::uint32_t controlIndex);
// Every slot's box below slotCount, in one pass over the positions.
kx::vector<BoundingBox> calcVerticesBoundingBoxes(const Vertices& vertices, std::uint64_t slotCount);

// A repeated index, or positions that agree within eps on two axes or more.
bool isDegenerateTriangle(std::uint32_t i0, std::uint32_t i1, std::uint32_t i2, const Vertices& vertices,
                          float eps);

// With a 4-float POSITION0, every control index `from` of the vertices from `firstVertex` on becomes `to`. Other
// vertices are left as they are.
void remapControlIndex(Vertices& vertices, std::uint32_t from, std::uint32_t to, std::uint64_t firstVertex = 0);

}  // namespace model::utils
