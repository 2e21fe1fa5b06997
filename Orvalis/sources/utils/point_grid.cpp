#include "utils/point_grid.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "kx/radix_sort.h"

namespace model {

namespace {

// Cells at least this many reaches wide: a box crosses into a second cell along an axis one time in ten.
constexpr double kMinCellReaches = 20.0;
// Comparing costs about the sum over cells of points squared; past this many per point a kd-tree is cheaper.
constexpr double kMaxCrowding = 32.0;
constexpr std::uint32_t kMaxCellsPerAxis = 1u << 21;

}  // namespace

PointGrid::PointGrid(kx::vector<GridPoint>& points, double reach) : points_(points), reach_(reach) {
    std::erase_if(points, [](const GridPoint& point) {
        return !std::isfinite(point.axes[0]) || !std::isfinite(point.axes[1]) || !std::isfinite(point.axes[2]);
    });
    double high[3] = {0.0, 0.0, 0.0};
    if (!points.empty()) {
        for (int axis = 0; axis < 3; ++axis)
            low_[axis] = high[axis] = points.front().axes[axis];
    }
    for (const GridPoint& point : points) {
        for (int axis = 0; axis < 3; ++axis) {
            low_[axis] = std::min(low_[axis], double(point.axes[axis]));
            high[axis] = std::max(high[axis], double(point.axes[axis]));
        }
    }
    // Surfaces hold their points about a cell apart when a cell's area is the two largest extents' over the count.
    double extents[3] = {high[0] - low_[0], high[1] - low_[1], high[2] - low_[2]};
    std::sort(extents, extents + 3, [](double a, double b) { return a > b; });
    const double count = double(std::max<std::size_t>(points.size(), 1));
    const double spread = extents[1] > 0.0 ? std::sqrt(extents[0] * extents[1] / count) : extents[0] / count;
    const double size = std::max(kMinCellReaches * reach, spread);
    scale_ = size > 0.0 && std::isfinite(1.0 / size) ? 1.0 / size : 1.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double cells = std::floor((high[axis] - low_[axis]) * scale_) + 1.0;
        cells_[axis] = cells < double(kMaxCellsPerAxis) ? std::uint32_t(cells) : kMaxCellsPerAxis;
        bits_[axis] = std::bit_width(cells_[axis] - 1);
    }

    for (GridPoint& point : points) {
        std::uint32_t cells[3];
        for (int axis = 0; axis < 3; ++axis)
            cells[axis] = cell(point.axes[axis], axis);
        point.key = key(cells);
    }
    radixSortByKey(points, bits_[0] + bits_[1] + bits_[2]);
}

bool PointGrid::crowded() const {
    const double limit = kMaxCrowding * double(points_.size()) + 1024.0;
    double work = 0.0;
    const GridPoint* points = points_.data();
    for (std::size_t first = 0, last = 0; first < points_.size(); first = last) {
        for (last = first + 1; last < points_.size() && points[last].key == points[first].key;)
            ++last;
        work += double(last - first) * double(last - first);
    }
    // Each point counts the points of every neighbour cell its box reaches: about twice the pairs compared across
    // cells, as the squares above are about twice those compared within cells.
    std::size_t cursors[27] = {};
    for (std::size_t n = 0; n < points_.size() && work <= limit; ++n) {
        forReachedCells(points[n], cursors, [&](std::size_t first, std::uint64_t neighbour) {
            work += double(firstAtOrAfter(first, neighbour + 1) - first);
        });
    }
    return work > limit;
}

// Monotonic in the coordinate, the clamping included, so the cells of a box's corners bound the cells of every
// point in it.
std::uint32_t PointGrid::cell(double coordinate, int axis) const {
    const double at = std::floor((coordinate - low_[axis]) * scale_);
    return std::uint32_t(std::clamp(at, 0.0, double(cells_[axis] - 1)));
}

// Each axis's cell number in as few bits as its cell count needs.
std::uint64_t PointGrid::key(const std::uint32_t* cells) const {
    return (std::uint64_t(cells[0]) << (bits_[1] + bits_[2])) | (std::uint64_t(cells[1]) << bits_[2]) | cells[2];
}

std::size_t PointGrid::firstAtOrAfter(std::size_t from, std::uint64_t key) const {
    const GridPoint* points = points_.data();
    const std::size_t size = points_.size();
    if (from >= size || points[from].key >= key)
        return from;
    std::size_t step = 1;
    while (from + step < size && points[from + step].key < key)
        step *= 2;
    const GridPoint* found = std::lower_bound(points + from + step / 2 + 1, points + std::min(from + step, size), key,
                                              [](const GridPoint& p, std::uint64_t k) { return p.key < k; });
    return std::size_t(found - points);
}

}  // namespace model
