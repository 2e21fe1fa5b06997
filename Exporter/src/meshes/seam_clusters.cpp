#include "meshes/seam_clusters.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <tuple>

namespace {

constexpr double kTolerance = 0.001;
// Cells twenty tolerances wide: a place's reach crosses into a neighbour cell on one axis in a tenth of cases.
constexpr double kCellSize = 20 * kTolerance;
// Wider than the tolerance: rounding keeps order, so the box of this reach about a place, as computed, still holds
// every place within the tolerance of it.
constexpr double kReach = 1.5 * kTolerance;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

bool samePlace(const osg::Vec3d& a, const osg::Vec3d& b) {
    return std::fabs(a.x() - b.x()) <= kTolerance && std::fabs(a.y() - b.y()) <= kTolerance &&
           std::fabs(a.z() - b.z()) <= kTolerance;
}

bool boxesTouch(const SeamNode& a, const SeamNode& b) {
    for (int axis = 0; axis < 3; ++axis)
        if (std::max(a.min[axis], b.min[axis]) > std::min(a.max[axis], b.max[axis]))
            return false;
    return true;
}

bool finite(const osg::Vec3d& p) { return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()); }

// Cells are centred on the multiples of their size, where the vertices of many scenes lie: such a vertex's reach
// stays in its cell. The number is kept as a double, which orders every finite coordinate however far out: where
// it is too large to count whole cells, coordinates are farther apart than the reach, and a place's reach stays
// in its own cell.
double cellOf(double coordinate) { return std::floor(coordinate / kCellSize + 0.5) + 0.0; }

using Cell = std::array<double, 3>;

Cell cellOf(const osg::Vec3d& p) { return {cellOf(p.x()), cellOf(p.y()), cellOf(p.z())}; }

// A cell's three numbers mixed into one key. Two cells may share a key: their places are then looked at together,
// and the exact test of a place tells them apart. The numbers' bits vary in few places (whole numbers leave the
// low bits 0), so each is mixed through every bit.
std::uint64_t mix(std::uint64_t v) {
    v = (v ^ (v >> 33)) * 0xFF51AFD7ED558CCDu;
    v = (v ^ (v >> 33)) * 0xC4CEB9FE1A85EC53u;
    return v ^ (v >> 33);
}

seam_testing::CellKey cellKeyOverride = nullptr;

std::uint64_t keyOf(const Cell& cell) {
    if (cellKeyOverride)
        return cellKeyOverride(cell[0], cell[1], cell[2]);
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    return mix(bits(cell[0]) ^ mix(bits(cell[1]) ^ mix(bits(cell[2]))));
}

// Calls visit(cell) for each cell that the box of kReach about `p` (finite) reaches: one to eight. The box is
// narrower than a cell, so on each axis it reaches the cell of its low end and that of its high end.
template <class Visit>
void forEachReachedCell(const osg::Vec3d& p, Visit visit) {
    double cells[3][2];
    int counts[3];
    for (int axis = 0; axis < 3; ++axis) {
        cells[axis][0] = cellOf(p[axis] - kReach);
        cells[axis][1] = cellOf(p[axis] + kReach);
        counts[axis] = cells[axis][1] != cells[axis][0] ? 2 : 1;
    }
    for (int x = 0; x < counts[0]; ++x)
        for (int y = 0; y < counts[1]; ++y)
            for (int z = 0; z < counts[2]; ++z)
                visit(Cell{cells[0][x], cells[1][y], cells[2][z]});
}

struct Match {
    SeamPlace a, b;  // a of the earlier node
};

// A place in the grid, with its vertex's position and bits at hand: the grid's order is not the vertices' order.
struct Entry {
    std::uintptr_t group;
    osg::Vec3d position;
    SeamPlace place;
    std::uint32_t bits;
};

// The finite places of the nodes by their cell's key, and those of one key by level, node and x. So the places of
// a cell lie together and are found by its key; a place meets only the places of later nodes of its level, a
// node's whole run is passed over when the nodes cannot share a seam, and within a run only the places within
// reach on x are looked at: a crowd in one node, or of nodes that never meet, costs a few searches, not a test of
// every two places.
// The places are put in order as small records, first dealt out to parts by the high bits of their key, about a
// hundred to a part, then sorted part by part: the time follows the number of places however their cells lie, and
// each step works in a few streams or a small stretch of memory. A crowd of one key, or of keys sharing their high
// bits, costs a sort of its part.
class Grid {
public:
    explicit Grid(const kx::vector<SeamNode>& nodes) { gather(nodes, sortedRecords(nodes)); }

    std::size_t size() const { return entries_.size(); }
    std::uint64_t key(std::size_t i) const { return keys_[i]; }
    const Entry* at(std::size_t i) const { return entries_.data() + i; }

    // The places of the cells of `key`.
    std::pair<const Entry*, const Entry*> run(std::uint64_t key) const {
        const std::size_t part = partOf(key);
        const std::uint64_t* keys = keys_.data();
        const auto [first, last] = std::equal_range(keys + parts_[part], keys + parts_[part + 1], key);
        return {at(first - keys), at(last - keys)};
    }

private:
    struct Record {
        std::uint64_t key;
        std::uintptr_t group;
        double x;
        SeamPlace place;
    };

    // The finite places, dealt out to the parts and sorted in each; sets the parts.
    kx::vector<Record> sortedRecords(const kx::vector<SeamNode>& nodes) {
        std::size_t count = 0;
        for (const SeamNode& node : nodes)
            count += node.vertices.size();
        // Calls visit(node, vertex, place) for each vertex in order, place counting them all.
        const auto forEachVertex = [&nodes](auto visit) {
            std::size_t place = 0;
            for (std::uint32_t n = 0; n < nodes.size(); ++n)
                for (std::uint32_t v = 0; v < nodes[n].vertices.size(); ++v)
                    visit(n, v, place++);
        };
        kx::vector<std::uint64_t> keyOfPlace(count);
        std::size_t finiteCount = 0;
        forEachVertex([&](std::uint32_t n, std::uint32_t v, std::size_t place) {
            const osg::Vec3d& p = nodes[n].vertices[v].position;
            if (finite(p)) {  // a NaN or an infinity is within no distance
                keyOfPlace[place] = keyOf(cellOf(p));
                ++finiteCount;
            }
        });
        const int bits = std::max(1, int(std::bit_width(finiteCount / 128)));
        shift_ = 64 - bits;
        parts_.assign((std::size_t(1) << bits) + 1, 0);
        forEachVertex([&](std::uint32_t n, std::uint32_t v, std::size_t place) {
            if (finite(nodes[n].vertices[v].position))
                ++parts_[partOf(keyOfPlace[place]) + 1];
        });
        for (std::size_t part = 1; part < parts_.size(); ++part)
            parts_[part] += parts_[part - 1];
        kx::vector<Record> records(finiteCount);
        kx::vector<std::uint32_t> next(parts_.begin(), parts_.end() - 1);
        forEachVertex([&](std::uint32_t n, std::uint32_t v, std::size_t place) {
            const osg::Vec3d& p = nodes[n].vertices[v].position;
            if (finite(p))
                records[next[partOf(keyOfPlace[place])]++] = {keyOfPlace[place], std::uintptr_t(nodes[n].group),
                                                              p.x(), {n, v}};
        });
        for (std::size_t part = 0; part + 1 < parts_.size(); ++part)
            std::sort(records.begin() + parts_[part], records.begin() + parts_[part + 1],
                      [](const Record& a, const Record& b) {
                          return std::tie(a.key, a.group, a.place.node, a.x, a.place.vertex) <
                                 std::tie(b.key, b.group, b.place.node, b.x, b.place.vertex);
                      });
        return records;
    }

    void gather(const kx::vector<SeamNode>& nodes, const kx::vector<Record>& records) {
        keys_.resize(records.size());
        entries_.resize(records.size());
        // The vertices are read in no order: asking for one some places ahead keeps many reads under way at once.
        constexpr std::size_t kAhead = 16;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (i + kAhead < records.size()) {
                const SeamPlace& later = records[i + kAhead].place;
                __builtin_prefetch(&nodes[later.node].vertices[later.vertex]);
            }
            const Record& record = records[i];
            const SeamVertex& vertex = nodes[record.place.node].vertices[record.place.vertex];
            keys_[i] = record.key;
            entries_[i] = {record.group, vertex.position, record.place, vertex.bits};
        }
    }

    std::size_t partOf(std::uint64_t key) const { return std::size_t(key >> shift_); }

    int shift_;
    kx::vector<std::uint32_t> parts_;  // where each part's keys start, and the end
    kx::vector<std::uint64_t> keys_;   // of the entries, ascending
    kx::vector<Entry> entries_;
};

// Every match, in the order of the scan over node pairs and their vertices.
kx::vector<Match> findMatches(const kx::vector<SeamNode>& nodes) {
    const Grid grid(nodes);
    const auto nodeAbove = [](const std::pair<std::uintptr_t, std::uint32_t>& key, const Entry& e) {
        return std::tie(key.first, key.second) < std::tie(e.group, e.place.node);
    };
    kx::vector<Match> matches;
    // The places of a's level in later nodes in the run [begin, end) of one key.
    const auto matchIn = [&](const Entry& entry, const Entry* begin, const Entry* end) {
        const SeamPlace& a = entry.place;
        const SeamNode& A = nodes[a.node];
        const Entry* next = std::upper_bound(begin, end, std::pair(entry.group, a.node), nodeAbove);
        while (next != end && next->group == entry.group) {
            const std::uint32_t b = next->place.node;
            const Entry* nodeEnd = std::upper_bound(next, end, std::pair(entry.group, b), nodeAbove);
            const SeamNode& B = nodes[b];
            if ((A.bits & B.bits) != 0 && boxesTouch(A, B)) {
                const Entry* near = std::lower_bound(next, nodeEnd, entry.position.x() - kReach,
                                                     [](const Entry& e, double x) { return e.position.x() < x; });
                for (; near != nodeEnd && near->position.x() <= entry.position.x() + kReach; ++near)
                    if ((entry.bits & near->bits) != 0 && samePlace(entry.position, near->position))
                        matches.push_back({a, near->place});
            }
            next = nodeEnd;
        }
    };
    for (std::size_t run = 0, runEnd; run < grid.size(); run = runEnd) {
        for (runEnd = run + 1; runEnd < grid.size() && grid.key(runEnd) == grid.key(run);)
            ++runEnd;
        for (std::size_t i = run; i < runEnd; ++i) {
            const Entry& entry = *grid.at(i);
            const osg::Vec3d& p = entry.position;
            // Most places reach no cell but their own, whose run is at hand.
            bool own = true;
            for (int axis = 0; axis < 3 && own; ++axis)
                own = cellOf(p[axis] - kReach) == cellOf(p[axis] + kReach);
            if (own) {
                matchIn(entry, grid.at(run), grid.at(runEnd));
                continue;
            }
            // Reached cells that share a key share its run: it is looked at once.
            std::array<std::uint64_t, 8> seen;
            std::size_t seenCount = 0;
            forEachReachedCell(p, [&](const Cell& cell) {
                const std::uint64_t key = keyOf(cell);
                if (std::find(seen.begin(), seen.begin() + seenCount, key) != seen.begin() + seenCount)
                    return;
                seen[seenCount++] = key;
                const auto [begin, end] =
                    key == grid.key(run) ? std::pair(grid.at(run), grid.at(runEnd)) : grid.run(key);
                matchIn(entry, begin, end);
            });
        }
    }
    std::sort(matches.begin(), matches.end(), [](const Match& x, const Match& y) {
        return std::tie(x.a.node, x.b.node, x.a.vertex, x.b.vertex) <
               std::tie(y.a.node, y.b.node, y.a.vertex, y.b.vertex);
    });
    return matches;
}

}  // namespace

void setBoxAndBits(SeamNode& node) {
    constexpr double kLargest = std::numeric_limits<float>::max();
    node.min.set(kLargest, kLargest, kLargest);
    node.max.set(-kLargest, -kLargest, -kLargest);
    node.bits = 0;
    for (const SeamVertex& v : node.vertices) {
        node.bits |= v.bits;
        for (int axis = 0; axis < 3; ++axis) {
            node.min[axis] = std::min(node.min[axis], v.position[axis]);
            node.max[axis] = std::max(node.max[axis], v.position[axis]);
        }
    }
}

kx::vector<SeamCluster> findSeamClusters(const kx::vector<SeamNode>& nodes) {
    kx::vector<SeamCluster> clusters;
    absl::flat_hash_map<std::uint64_t, absl::InlinedVector<std::uint32_t, 2>> heads;  // clusters by their head's cell
    // The first cluster that a place joins stays the first whose head fits it: later clusters come after it.
    kx::vector<std::uint32_t> firstVertex(nodes.size() + 1, 0);
    for (std::uint32_t n = 0; n < nodes.size(); ++n)
        firstVertex[n + 1] = firstVertex[n] + std::uint32_t(nodes[n].vertices.size());
    kx::vector<std::uint32_t> clusterOf(firstVertex.back(), kNone);
    for (const Match& match : findMatches(nodes)) {
        std::uint32_t& known = clusterOf[firstVertex[match.a.node] + match.a.vertex];
        if (known != kNone) {
            clusters[known].members.push_back(match.b);
            continue;
        }
        const SeamVertex& a = nodes[match.a.node].vertices[match.a.vertex];
        const void* group = nodes[match.a.node].group;
        std::uint32_t first = std::uint32_t(clusters.size());
        forEachReachedCell(a.position, [&](const Cell& cell) {
            const auto found = heads.find(keyOf(cell));
            if (found == heads.end())
                return;
            for (const std::uint32_t index : found->second) {  // ascending: the first that fits is the cell's
                const SeamPlace& head = clusters[index].head;
                const SeamVertex& h = nodes[head.node].vertices[head.vertex];
                if ((h.bits & a.bits) != 0 && nodes[head.node].group == group && samePlace(h.position, a.position)) {
                    first = std::min(first, index);
                    break;
                }
            }
        });
        known = first;
        if (first < clusters.size()) {
            clusters[first].members.push_back(match.b);
        } else {
            heads[keyOf(cellOf(a.position))].push_back(first);
            clusters.push_back({match.a, {match.b}});
        }
    }
    return clusters;
}

namespace seam_testing {

CellKey setCellKey(CellKey key) {
    const CellKey previous = cellKeyOverride;
    cellKeyOverride = key;
    return previous;
}

}  // namespace seam_testing
