#include "utils/vertex_weld_grid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "kx/radix_sort.h"

namespace model {

namespace {

// Cells at least this many reaches wide: a tolerance box crosses into a second cell along an axis one time in ten.
constexpr double kMinCellReaches = 20.0;
// Comparing costs about the sum over cells of vertices squared; past this many per vertex a kd-tree is cheaper.
constexpr double kMaxCrowding = 32.0;
constexpr std::uint32_t kMaxCellsPerAxis = 1u << 21;

struct Item {
    std::uint64_t key;
    float axes[3];
    std::uint32_t place;
};

bool finiteAxes(const float* axes, std::uint32_t axisCount) {
    for (std::uint32_t k = 0; k < axisCount; ++k)
        if (!std::isfinite(axes[k]))
            return false;
    return true;
}

bool axesNear(const float* a, const float* b, std::uint32_t axisCount, float tolerance) {
    for (std::uint32_t k = 0; k < axisCount; ++k)
        if (!(std::fabs(a[k] - b[k]) <= tolerance))
            return false;
    return true;
}

// Cells numbered from the lowest coordinate on each axis, their numbers packed into one key, each axis in as few
// bits as its cell count needs. Cell numbers are monotonic in the coordinate, the clamping included, so the cells
// of a box's corners bound the cells of every point in it.
class CellGrid {
public:
    CellGrid(const kx::vector<Item>& items, double reach) {
        std::fill(low_, low_ + 3, 0.0);
        double high[3] = {0.0, 0.0, 0.0};
        if (!items.empty()) {
            for (int axis = 0; axis < 3; ++axis)
                low_[axis] = high[axis] = items.front().axes[axis];
        }
        for (const Item& item : items) {
            for (int axis = 0; axis < 3; ++axis) {
                low_[axis] = std::min(low_[axis], double(item.axes[axis]));
                high[axis] = std::max(high[axis], double(item.axes[axis]));
            }
        }
        // Surfaces hold their vertices about a cell apart when a cell's area is the two largest extents' over the
        // count.
        double extents[3] = {high[0] - low_[0], high[1] - low_[1], high[2] - low_[2]};
        std::sort(extents, extents + 3, [](double a, double b) { return a > b; });
        const double count = double(std::max<std::size_t>(items.size(), 1));
        const double spread = extents[1] > 0.0 ? std::sqrt(extents[0] * extents[1] / count) : extents[0] / count;
        const double size = std::max(kMinCellReaches * reach, spread);
        scale_ = size > 0.0 && std::isfinite(1.0 / size) ? 1.0 / size : 1.0;
        for (int axis = 0; axis < 3; ++axis) {
            const double cells = std::floor((high[axis] - low_[axis]) * scale_) + 1.0;
            cells_[axis] = cells < double(kMaxCellsPerAxis) ? std::uint32_t(cells) : kMaxCellsPerAxis;
            bits_[axis] = std::bit_width(cells_[axis] - 1);
        }
    }

    std::uint32_t cell(double coordinate, int axis) const {
        const double at = std::floor((coordinate - low_[axis]) * scale_);
        return std::uint32_t(std::clamp(at, 0.0, double(cells_[axis] - 1)));
    }

    std::uint64_t key(const std::uint32_t* cells) const {
        return (std::uint64_t(cells[0]) << (bits_[1] + bits_[2])) | (std::uint64_t(cells[1]) << bits_[2]) | cells[2];
    }

    int keyBits() const { return bits_[0] + bits_[1] + bits_[2]; }

private:
    double low_[3];
    double scale_ = 1.0;
    std::uint32_t cells_[3] = {1, 1, 1};
    int bits_[3] = {0, 0, 0};
};

// Walks the items of the cells next to each item's own that its tolerance box reaches into, the items taken in key
// order. One cursor per direction: the neighbour cell in a given direction of a later item never has a lower key, so
// each cursor only moves forward and the search reads the sorted items nearly in order.
class NeighbourCells {
public:
    NeighbourCells(const CellGrid& grid, const kx::vector<Item>& sorted, double reach)
        : grid_(grid), sorted_(sorted), reach_(reach) {
        std::fill(cursors_, cursors_ + 27, std::size_t(0));
    }

    template <class Visit>
    void visit(const Item& item, Visit&& visit) {
        std::uint32_t own[3], low[3], high[3];
        bool reaches = false;
        for (int axis = 0; axis < 3; ++axis) {
            own[axis] = grid_.cell(item.axes[axis], axis);
            low[axis] = grid_.cell(double(item.axes[axis]) - reach_, axis);
            high[axis] = grid_.cell(double(item.axes[axis]) + reach_, axis);
            reaches = reaches || low[axis] != own[axis] || high[axis] != own[axis];
        }
        if (!reaches)
            return;
        std::uint32_t at[3];
        for (at[0] = low[0]; at[0] <= high[0]; ++at[0])
            for (at[1] = low[1]; at[1] <= high[1]; ++at[1])
                for (at[2] = low[2]; at[2] <= high[2]; ++at[2]) {
                    const std::uint64_t key = grid_.key(at);
                    if (key == item.key)
                        continue;
                    // Cells reach at most one cell past the own one, the box being narrower than a cell.
                    std::size_t& cursor = cursors_[9 * (at[0] + 1 - own[0]) + 3 * (at[1] + 1 - own[1]) +
                                                   (at[2] + 1 - own[2])];
                    cursor = firstAtOrAfter(cursor, key);
                    for (std::size_t other = cursor; other < sorted_.size() && sorted_.data()[other].key == key;
                         ++other)
                        visit(sorted_.data()[other]);
                }
    }

private:
    // The first item from `from` on whose key is not below `key`: a galloping search, short for a near target.
    std::size_t firstAtOrAfter(std::size_t from, std::uint64_t key) const {
        const Item* items = sorted_.data();
        const std::size_t size = sorted_.size();
        if (from >= size || items[from].key >= key)
            return from;
        std::size_t step = 1;
        while (from + step < size && items[from + step].key < key)
            step *= 2;
        const Item* found = std::lower_bound(items + from + step / 2 + 1, items + std::min(from + step, size), key,
                                             [](const Item& i, std::uint64_t k) { return i.key < k; });
        return std::size_t(found - items);
    }

    const CellGrid& grid_;
    const kx::vector<Item>& sorted_;
    double reach_;
    std::size_t cursors_[27];
};

}  // namespace

std::optional<WeldPartners> findWeldPartners(const kx::vector<VertexColumn>& columns, std::uint32_t stride,
                                             const kx::vector<std::uint32_t>& vertices, float tolerance) {
    if (!(tolerance >= 0.0f) || !std::isfinite(tolerance))
        return std::nullopt;
    const std::uint32_t axisCount = std::min<std::uint32_t>(stride, 3);
    kx::vector<float> row(stride);
    kx::vector<Item> items;
    items.reserve(vertices.size());
    for (std::uint32_t place = 0; place < vertices.size(); ++place) {
        Item item{0, {0.0f, 0.0f, 0.0f}, place};
        for (const VertexColumn& column : columns) {
            const float* values = column.data + std::size_t(vertices.data()[place]) * column.size;
            for (std::uint32_t i = 0; i < column.size && column.offset + i < axisCount; ++i)
                item.axes[column.offset + i] = values[i];
        }
        if (finiteAxes(item.axes, axisCount))
            items.push_back(item);
    }

    // Wider than the tolerance by more than any rounding of a float difference or of the sums below.
    const double reach = 2.0 * double(tolerance);
    const CellGrid grid(items, reach);
    for (Item& item : items) {
        std::uint32_t cells[3];
        for (int axis = 0; axis < 3; ++axis)
            cells[axis] = grid.cell(item.axes[axis], axis);
        item.key = grid.key(cells);
    }
    // Stable: within a cell the items stay in list order, so a later item of a cell has the later place.
    radixSortByKey(items, grid.keyBits());

    double work = 0.0;
    for (std::size_t first = 0, last = 0; first < items.size(); first = last) {
        for (last = first + 1; last < items.size() && items.data()[last].key == items.data()[first].key;)
            ++last;
        work += double(last - first) * double(last - first);
    }
    if (work > kMaxCrowding * double(items.size()) + 1024.0)
        return std::nullopt;

    kx::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    NeighbourCells neighbours(grid, items, reach);
    for (std::size_t n = 0; n < items.size(); ++n) {
        const Item& item = items.data()[n];
        bool rowRead = false;
        const auto consider = [&](const Item& other) {
            if (!axesNear(other.axes, item.axes, axisCount, tolerance))
                return;
            if (!rowRead) {
                gatherRow(columns, vertices.data()[item.place], row.data());
                rowRead = true;
            }
            if (matchesBeyondAxes(columns, vertices.data()[other.place], axisCount, row.data(), tolerance))
                pairs.emplace_back(item.place, other.place);
        };
        for (std::size_t m = n + 1; m < items.size() && items.data()[m].key == item.key; ++m)
            consider(items.data()[m]);
        // A pair across cells is found from its earlier vertex, whose box reaches into the later one's cell.
        neighbours.visit(item, [&](const Item& other) {
            if (other.place > item.place)
                consider(other);
        });
    }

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
