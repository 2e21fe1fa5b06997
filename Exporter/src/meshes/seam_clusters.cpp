#include "meshes/seam_clusters.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

constexpr double kTolerance = 0.001;
// Cells twenty tolerances wide: a place's reach crosses into a neighbour cell on one axis in a tenth of cases.
constexpr double kCellSize = 20 * kTolerance;
// Wider than the tolerance: rounding keeps order, so the box of this reach about a place, as computed, still holds
// every place within the tolerance of it.
constexpr double kReach = 1.5 * kTolerance;
// Cells beyond are one: places that far out lie in one cell, which only makes it fuller.
constexpr double kLastCell = 1e15;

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
// stays in its cell.
std::int64_t cellOf(double coordinate) {
    return std::int64_t(std::clamp(std::floor(coordinate / kCellSize + 0.5), -kLastCell, kLastCell));
}

// A cell's three indices mixed into one key. Two cells may share a key: their places are then looked at together,
// and the exact test of a place tells them apart.
std::uint64_t keyOf(std::int64_t x, std::int64_t y, std::int64_t z) {
    std::uint64_t key = std::uint64_t(x) * 0x9E3779B97F4A7C15u ^ std::uint64_t(y) * 0xC2B2AE3D27D4EB4Fu ^
                        std::uint64_t(z) * 0x165667B19E3779F9u;
    key ^= key >> 29;
    return key;
}

std::uint64_t keyOf(const osg::Vec3d& p) { return keyOf(cellOf(p.x()), cellOf(p.y()), cellOf(p.z())); }

// Calls visit(key) once for each key of the cells that the box of kReach about `p` (finite) reaches: one to eight.
template <class Visit>
void forEachReachedCell(const osg::Vec3d& p, Visit visit) {
    std::int64_t low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = cellOf(p[axis] - kReach);
        high[axis] = cellOf(p[axis] + kReach);
    }
    std::uint64_t visited[27];  // two cells an axis at most; room for three
    int count = 0;
    for (std::int64_t x = low[0]; x <= high[0]; ++x)
        for (std::int64_t y = low[1]; y <= high[1]; ++y)
            for (std::int64_t z = low[2]; z <= high[2]; ++z) {
                const std::uint64_t key = keyOf(x, y, z);
                if (std::find(visited, visited + count, key) != visited + count)
                    continue;  // two of the cells share a key: its places are looked at once
                visited[count++] = key;
                visit(key);
            }
}

struct Match {
    SeamPlace a, b;  // a of the earlier node
};

// Every match, in the order of the scan over node pairs and their vertices.
kx::vector<Match> findMatches(const kx::vector<SeamNode>& nodes) {
    kx::vector<SeamPlace> places;
    for (std::uint32_t n = 0; n < nodes.size(); ++n)
        for (std::uint32_t v = 0; v < nodes[n].vertices.size(); ++v)
            if (finite(nodes[n].vertices[v].position))  // a NaN or an infinity is within no distance
                places.push_back({n, v});
    const auto positionOf = [&](const SeamPlace& p) -> const osg::Vec3d& {
        return nodes[p.node].vertices[p.vertex].position;
    };
    absl::flat_hash_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> cells;  // its run of `places`
    cells.reserve(places.size());
    {
        kx::vector<std::pair<std::uint64_t, SeamPlace>> keyed;
        keyed.reserve(places.size());
        for (const SeamPlace& p : places)
            keyed.push_back({keyOf(positionOf(p)), p});
        std::sort(keyed.begin(), keyed.end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
        for (std::uint32_t i = 0; i < keyed.size(); ++i) {
            places[i] = keyed[i].second;
            auto [entry, added] = cells.try_emplace(keyed[i].first, i, i + 1);
            if (!added)
                entry->second.second = i + 1;
        }
    }
    kx::vector<Match> matches;
    for (const SeamPlace& a : places) {
        const SeamNode& A = nodes[a.node];
        const SeamVertex& va = A.vertices[a.vertex];
        forEachReachedCell(va.position, [&](std::uint64_t cell) {
            const auto run = cells.find(cell);
            if (run == cells.end())
                return;
            for (std::uint32_t i = run->second.first; i < run->second.second; ++i) {
                const SeamPlace& b = places[i];
                if (b.node <= a.node)
                    continue;
                const SeamNode& B = nodes[b.node];
                const SeamVertex& vb = B.vertices[b.vertex];
                if ((va.bits & vb.bits) == 0 || !samePlace(va.position, vb.position) || A.group != B.group ||
                    !boxesTouch(A, B))
                    continue;
                matches.push_back({a, b});
            }
        });
    }
    std::sort(matches.begin(), matches.end(), [](const Match& x, const Match& y) {
        return std::tie(x.a.node, x.b.node, x.a.vertex, x.b.vertex) <
               std::tie(y.a.node, y.b.node, y.a.vertex, y.b.vertex);
    });
    return matches;
}

}  // namespace

kx::vector<SeamCluster> findSeamClusters(const kx::vector<SeamNode>& nodes) {
    kx::vector<SeamCluster> clusters;
    absl::flat_hash_map<std::uint64_t, absl::InlinedVector<std::uint32_t, 2>> heads;  // clusters by their head's cell
    for (const Match& match : findMatches(nodes)) {
        const SeamVertex& a = nodes[match.a.node].vertices[match.a.vertex];
        const void* group = nodes[match.a.node].group;
        std::uint32_t first = std::uint32_t(clusters.size());
        forEachReachedCell(a.position, [&](std::uint64_t cell) {
            const auto found = heads.find(cell);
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
        if (first < clusters.size()) {
            clusters[first].members.push_back(match.b);
        } else {
            heads[keyOf(a.position)].push_back(first);
            clusters.push_back({match.a, {match.b}});
        }
    }
    return clusters;
}
