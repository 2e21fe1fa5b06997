#include "meshes/export_vertex_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kx/radix_sort.h"

namespace {

// Wider than the weld's tolerance (1e-5) by more than any rounding of a float difference or of this sum.
constexpr double kReach = 2e-5;
// Ten times the tolerance box's width: a box crosses into a second cell along an axis one time in ten at most.
constexpr double kMinCellSize = 4e-4;
// Comparing costs about the sum over cells of records squared; past this many per record a kd tree is cheaper.
constexpr double kMaxCrowding = 32.0;
// Cell numbers per axis; records past the last cell share it.
constexpr int kCellBits = 21;
constexpr double kLastCell = double((1u << kCellBits) - 1);

bool finite(const osg::Vec3f& p) { return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()); }

class Grid {
public:
    // Surfaces hold their vertices about a cell apart when a cell's area is the two largest extents' over the count.
    explicit Grid(const ExportVertices& records) {
        std::fill(origin_, origin_ + 3, std::numeric_limits<double>::infinity());
        double high[3];
        std::fill(high, high + 3, -std::numeric_limits<double>::infinity());
        std::size_t count = 0;
        for (const ExportVertex& record : records) {
            if (!finite(record.position))
                continue;
            ++count;
            for (int axis = 0; axis < 3; ++axis) {
                origin_[axis] = std::min(origin_[axis], double(record.position[axis]));
                high[axis] = std::max(high[axis], double(record.position[axis]));
            }
        }
        double size = kMinCellSize;
        if (count != 0) {
            double extents[3] = {high[0] - origin_[0], high[1] - origin_[1], high[2] - origin_[2]};
            std::sort(extents, extents + 3, [](double a, double b) { return a > b; });
            const double spread = extents[1] > 0.0 ? std::sqrt(extents[0] * extents[1] / double(count))
                                                   : extents[0] / double(count);
            size = std::max(size, spread);
        }
        scale_ = 1.0 / size;
    }

    // Monotonic in each coordinate, the clamping included, so a record's tolerance box covers the cells of all
    // records equal to it.
    std::uint64_t key(const osg::Vec3f& p, double offset) const {
        std::uint64_t key = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const double cell = std::floor((double(p[axis]) + offset - origin_[axis]) * scale_);
            key = key << kCellBits | std::uint64_t(std::clamp(cell, 0.0, kLastCell));
        }
        return key;
    }

    // key(p, 0) and whether a record equal to p may lie in another cell: never false where one does, for a third
    // of the floors of key(p, -kReach) and key(p, kReach).
    std::uint64_t cellKey(const osg::Vec3f& p, bool& spills) const {
        const double margin = kReach * scale_;
        std::uint64_t key = 0;
        spills = false;
        for (int axis = 0; axis < 3; ++axis) {
            const double at = (double(p[axis]) - origin_[axis]) * scale_;
            const double cell = std::floor(at);
            spills = spills || at - cell < margin || cell + 1.0 - at < margin || cell < 1.0 || cell >= kLastCell - 1.0;
            key = key << kCellBits | std::uint64_t(std::clamp(cell, 0.0, kLastCell));
        }
        return key;
    }

private:
    double origin_[3];
    double scale_ = 1.0;
};

struct Item {
    std::uint64_t key;
    std::uint32_t record;
    // A record equal to this one may lie in another cell.
    bool spills;
};

void addIfEqual(const ExportVertices& records, std::uint32_t a, std::uint32_t b, RecordPairs& pairs) {
    if (exportVerticesEqual(records[a], records[b]))
        pairs.emplace_back(std::min(a, b), std::max(a, b));
}

}  // namespace

std::optional<RecordPairs> findEqualRecordPairs(const ExportVertices& records) {
    // The records are read twice, for the grid's bounds and for the cells: a copy of the positions would be
    // fresh memory, which costs more on a large mesh.
    const Grid grid(records);
    kx::vector<Item> items;
    items.reserve(records.size());
    for (std::uint32_t i = 0; i < records.size(); ++i) {
        if (!finite(records[i].position))
            continue;
        Item& item = items.emplace_back();
        item.key = grid.cellKey(records[i].position, item.spills);
        item.record = i;
    }
    radixSortByKey(items);

    double work = 0.0;
    for (std::size_t first = 0, last = 0; first < items.size(); first = last) {
        for (last = first + 1; last < items.size() && items[last].key == items[first].key;)
            ++last;
        work += double(last - first) * double(last - first);
    }
    if (work > kMaxCrowding * double(records.size()) + 1024.0)
        return std::nullopt;

    RecordPairs pairs;
    const auto cellOf = [&](std::uint64_t key) {
        const auto byKey = [](const Item& item, std::uint64_t k) { return item.key < k; };
        const auto first = std::lower_bound(items.begin(), items.end(), key, byKey);
        auto last = first;
        while (last != items.end() && last->key == key)
            ++last;
        return std::make_pair(first, last);
    };
    for (std::size_t n = 0; n < items.size(); ++n) {
        const Item& item = items[n];
        for (std::size_t m = n + 1; m < items.size() && items[m].key == item.key; ++m)
            addIfEqual(records, item.record, items[m].record, pairs);
        if (!item.spills)
            continue;
        // A pair across cells is found from its lower record: both records spill then.
        const osg::Vec3f& p = records[item.record].position;
        const std::uint64_t low = grid.key(p, -kReach), high = grid.key(p, kReach);
        constexpr std::uint64_t kMask = (std::uint64_t(1) << kCellBits) - 1;
        for (std::uint64_t x = low >> 2 * kCellBits; x <= high >> 2 * kCellBits; ++x)
            for (std::uint64_t y = low >> kCellBits & kMask; y <= (high >> kCellBits & kMask); ++y)
                for (std::uint64_t z = low & kMask; z <= (high & kMask); ++z) {
                    const std::uint64_t key = x << 2 * kCellBits | y << kCellBits | z;
                    if (key == item.key)
                        continue;
                    const auto [first, last] = cellOf(key);
                    for (auto other = first; other != last; ++other)
                        if (other->record > item.record)
                            addIfEqual(records, item.record, other->record, pairs);
                }
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}
