// A mesh's vertices read as interleaved rows out of columns, each column holding some of a row's floats (a whole
// interleaved row being one column), so a mesh is searched without interleaving it; and the weld's test of a
// vertex against a row. The column data must outlive its use.
#pragma once

#include <cstdint>

#include "kx/containers.h"

namespace model {

// Floats [offset, offset + size) of every vertex's interleaved row, stored size floats a vertex.
struct VertexColumn {
    const float* data;
    std::uint32_t size;
    std::uint32_t offset;
};

// The vertex's floats in row order.
void gatherRow(const kx::vector<VertexColumn>& columns, std::uint32_t vertex, float* row);

// Whether the vertex matches the row in every float from the axisCount-th on: the fourth float bit for bit (a
// control index, or the next attribute's first float), every other one within tolerance.
bool matchesBeyondAxes(const kx::vector<VertexColumn>& columns, std::uint32_t vertex, std::uint32_t axisCount,
                       const float* row, float tolerance);

}  // namespace model
