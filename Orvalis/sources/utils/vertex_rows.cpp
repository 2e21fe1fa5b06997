/*
 * Copies one vertex from attribute columns into an interleaved row, and compares a vertex against
 * a row float by float.
 */
#include "utils/vertex_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace model {

void gatherRow(const kx::vector<VertexColumn>& columns, std::uint32_t vertex, float* row) {
    for (const VertexColumn& column : columns)
        std::copy_n(column.data + std::size_t(vertex) * column.size, column.size, row + column.offset);
}

bool matchesBeyondAxes(const kx::vector<VertexColumn>& columns, std::uint32_t vertex, std::uint32_t axisCount,
                       const float* row, float tolerance) {
    for (const VertexColumn& column : columns) {
        const float* values = column.data + std::size_t(vertex) * column.size;
        for (std::uint32_t i = 0; i < column.size; ++i) {
            // Offsets index the interleaved row, so the skip and the bitwise check below work on
            // row positions, not positions within a column.
            const std::uint32_t k = column.offset + i;
            if (k < axisCount)
                continue;
            if (k == 3) {
                if (std::memcmp(values + i, row + 3, sizeof(float)) != 0)
                    return false;
            } else if (!(std::fabs(values[i] - row[k]) <= tolerance)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace model
