// Work on a mesh's vertices attribute by attribute, where interleaving them all would copy the whole mesh: bit-equal
// vertices found, attributes seen as columns of the interleaved rows, vertices dropped in place. Vertex numbers and
// interleaved rows are those of model::Vertices (attributes in semantic order).
#pragma once

#include <cstdint>

#include "kx/containers.h"
#include "utils/vertex_rows.h"
#include "vertices.h"

namespace model {

// Numbers every vertex so that vertices equal in every bit share a number, new numbers in vertex order. Returns how
// many numbers were given.
std::size_t numberBitEqualVertices(const Vertices& vertices, kx::vector<std::uint32_t>& numbers);

// True when every vertex is used by the index list and none equals another in every bit, so de-duplication would
// change nothing. False also where that is not known without a working copy: no vertices or indices, an index
// that names no vertex, vertices the library cannot read in place.
bool knownFreeOfDuplicates(const Vertices& vertices, const kx::vector<std::uint32_t>& indices);

// The attributes as columns of the interleaved rows (valid while the vertices are not changed).
kx::vector<VertexColumn> vertexColumns(const Vertices& vertices);

// Keeps the vertices whose flag is set, in their order, and drops the others; keptCount is how many are kept.
void keepVertices(Vertices& vertices, const kx::vector<std::uint8_t>& keep, std::uint64_t keptCount);

}  // namespace model
