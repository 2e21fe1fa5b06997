/*
 * Builds each chosen vertex's later matches: the first up to three floats of every vertex go into
 * a grid, near pairs are tested on those axes and then on the rest of the row, and the kept pairs
 * are packed into groups by earlier place. Any bailout returns no value, so the weld searches its
 * kd-tree instead.
 */
#include "utils/vertex_weld_grid.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "utils/point_grid.h"

namespace model {

namespace {

// Stored pairs a vertex may bring on average before the search is left to the kd-tree.
constexpr std::size_t kMaxPairsPerVertex = 4;

// The test is !(difference <= tolerance), so a NaN difference, from a NaN or from infinity minus
// infinity, fails.
bool axesNear(const float* a, const float* b, std::uint32_t axisCount, float tolerance) {
    for (std::uint32_t k = 0; k < axisCount; ++k)
        if (!(std::fabs(a[k] - b[k]) <= tolerance))
            return false;
    return true;
}

}  // namespace

std::optional<WeldPartners> findWeldPartners(const kx::vector<VertexColumn>& columns, std::uint32_t stride,
                                             const kx::vector<std::uint32_t>& vertices, float tolerance) {
    if (!(tolerance >= 0.0f) || !std::isfinite(tolerance))
        return std::nullopt;
    // A stride below 3 leaves the unused axes at zero for every point, so those axes never
    // separate two vertices.
    const std::uint32_t axisCount = std::min<std::uint32_t>(stride, 3);
    kx::vector<GridPoint> points;
    points.reserve(vertices.size());
    for (std::uint32_t place = 0; place < vertices.size(); ++place) {
        GridPoint point{0, {0.0f, 0.0f, 0.0f}, place};
        for (const VertexColumn& column : columns) {
            const float* values = column.data + std::size_t(vertices.data()[place]) * column.size;
            for (std::uint32_t i = 0; i < column.size && column.offset + i < axisCount; ++i)
                point.axes[column.offset + i] = values[i];
        }
        points.push_back(point);
    }

    // Wider than the tolerance by more than any rounding of a float difference or of the sums of the grid.
    const PointGrid grid(points, 2.0 * double(tolerance));
    if (grid.crowded())
        return std::nullopt;
    kx::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    // Example: 1000 vertices allow 4 · 1000 + 1024 = 5024 pairs, and the 1024 gives small lists
    // room beyond four per vertex.
    const std::size_t maxPairs = kMaxPairsPerVertex * vertices.size() + 1024;
    bool tooMany = false;
    kx::vector<float> row(stride);
    // Records whose full row is in row, so consecutive pairs with the same earlier point gather it
    // only once.
    std::uint32_t rowOf = ~0u;
    grid.visitNearPairs([&](const GridPoint& point, const GridPoint& later) {
        if (tooMany || !axesNear(later.axes, point.axes, axisCount, tolerance))
            return;
        if (rowOf != point.place) {
            gatherRow(columns, vertices.data()[point.place], row.data());
            rowOf = point.place;
        }
        if (!matchesBeyondAxes(columns, vertices.data()[later.place], axisCount, row.data(), tolerance))
            return;
        // A match found once the budget is full sets tooMany, and every later call returns at
        // once.
        if (pairs.size() == maxPairs)
            tooMany = true;
        else
            pairs.emplace_back(point.place, later.place);
    });
    if (tooMany)
        return std::nullopt;

    // Grouped by the earlier place: counts, then each group's start.
    kx::vector<std::uint32_t> start(vertices.size() + 1, 0u);
    for (const auto& pair : pairs)
        ++start.data()[pair.first + 1];
    for (std::size_t place = 0; place < vertices.size(); ++place)
        start.data()[place + 1] += start.data()[place];
    kx::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    kx::vector<std::uint32_t> partners(pairs.size());
    for (const auto& [earlier, later] : pairs)
        partners.data()[next.data()[earlier]++] = later;
    return WeldPartners(std::move(start), std::move(partners));
}

}  // namespace model
