// Counting and cleaning the primitives of an index list, shared by the mesh nodes.
#pragma once

#include <cstdint>

#include "indices.h"
#include "vertices.h"

namespace model {

// Primitives drawn by the list; a list too short for one primitive of its kind has none.
std::uint32_t countFaces(const Indices& indices);

// For a triangle list, erases the triangles isDegenerateTriangle reports (eps 1e-4) and returns how many;
// 0 for any other kind. Vertices are not touched.
std::uint32_t removeDegenerateTriangles(Indices& indices, const Vertices& vertices);

}  // namespace model
