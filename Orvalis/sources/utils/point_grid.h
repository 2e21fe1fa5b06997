// Near pairs among points in space, found through a grid of cells at least 20 reaches wide, sized from the points'
// spread (about one point to a cell) and sorted by a radix sort, so the search reads memory in order and costs the
// same per point at any count. A point is paired with the later points of its cell, and with those of the neighbour
// cells only where its box of `reach` about it reaches into them; one forward cursor per direction finds those
// cells, as the neighbour cell in a given direction of a later point never comes earlier.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kx/containers.h"

namespace model {

struct GridPoint {
    std::uint64_t key;  // its cell, set by the grid
    float axes[3];
    std::uint32_t place;
};

class PointGrid {
public:
    // Drops the points with a NaN or infinite axis (they are near nothing) and sorts the rest by cell, keeping their
    // order within a cell. They must outlive the grid.
    PointGrid(kx::vector<GridPoint>& points, double reach);

    // Comparing would cost more than a kd-tree's search: the points crowd into few cells, or the boxes of many reach
    // into a crowded neighbour cell (as a crowd about a cells' corner does).
    bool crowded() const;

    // visit(point, later) once for every two points within `reach` of each other on every axis (and for some
    // farther apart), `later` being the one of the higher place.
    template <class Visit>
    void visitNearPairs(Visit&& visit) const;

private:
    // reached(first, neighbour) for every cell but its own that the box about the point reaches, `first` being the
    // first point on whose key is not below the cell's. The cursors (27, zero at first) serve points taken in order.
    template <class Reached>
    void forReachedCells(const GridPoint& point, std::size_t* cursors, Reached&& reached) const;
    std::uint32_t cell(double coordinate, int axis) const;
    std::uint64_t key(const std::uint32_t* cells) const;
    // The first point from `from` on whose key is not below `key`: a galloping search, short for a near target.
    std::size_t firstAtOrAfter(std::size_t from, std::uint64_t key) const;

    const kx::vector<GridPoint>& points_;
    double reach_;
    double low_[3] = {0.0, 0.0, 0.0};
    double scale_ = 1.0;
    std::uint32_t cells_[3] = {1, 1, 1};
    int bits_[3] = {0, 0, 0};
};

template <class Visit>
void PointGrid::visitNearPairs(Visit&& visit) const {
    const GridPoint* points = points_.data();
    const std::size_t count = points_.size();
    std::size_t cursors[27] = {};
    for (std::size_t n = 0; n < count; ++n) {
        const GridPoint& point = points[n];
        // Later in a cell is later in place.
        for (std::size_t m = n + 1; m < count && points[m].key == point.key; ++m)
            visit(point, points[m]);
        // A pair across cells is found from its earlier point, whose box reaches into the later one's cell.
        forReachedCells(point, cursors, [&](std::size_t first, std::uint64_t neighbour) {
            for (std::size_t other = first; other < count && points[other].key == neighbour; ++other)
                if (points[other].place > point.place)
                    visit(point, points[other]);
        });
    }
}

template <class Reached>
void PointGrid::forReachedCells(const GridPoint& point, std::size_t* cursors, Reached&& reached) const {
    std::uint32_t own[3], low[3], high[3];
    bool reaches = false;
    for (int axis = 0; axis < 3; ++axis) {
        own[axis] = cell(point.axes[axis], axis);
        low[axis] = cell(double(point.axes[axis]) - reach_, axis);
        high[axis] = cell(double(point.axes[axis]) + reach_, axis);
        reaches = reaches || low[axis] != own[axis] || high[axis] != own[axis];
    }
    if (!reaches)
        return;
    // A box is narrower than a cell, so it reaches at most one cell past the own one.
    std::uint32_t at[3];
    for (at[0] = low[0]; at[0] <= high[0]; ++at[0])
        for (at[1] = low[1]; at[1] <= high[1]; ++at[1])
            for (at[2] = low[2]; at[2] <= high[2]; ++at[2]) {
                const std::uint64_t neighbour = key(at);
                if (neighbour == point.key)
                    continue;
                std::size_t& cursor =
                    cursors[9 * (at[0] + 1 - own[0]) + 3 * (at[1] + 1 - own[1]) + (at[2] + 1 - own[2])];
                cursor = firstAtOrAfter(cursor, neighbour);
                reached(cursor, neighbour);
            }
}

}  // namespace model
