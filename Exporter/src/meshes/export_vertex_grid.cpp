#include "meshes/export_vertex_grid.h"

#include <algorithm>

#include "utils/point_grid.h"

namespace {

// Wider than the weld's tolerance (1e-5) by more than any rounding of a float difference or of the grid's sums.
constexpr double kReach = 2e-5;

}  // namespace

std::optional<RecordPairs> findEqualRecordPairs(const ExportVertices& records) {
    kx::vector<model::GridPoint> points;
    points.reserve(records.size());
    for (std::uint32_t i = 0; i < records.size(); ++i) {
        const osg::Vec3f& p = records[i].position;
        points.push_back({0, {p.x(), p.y(), p.z()}, i});
    }
    const model::PointGrid grid(points, kReach);
    if (grid.crowded())
        return std::nullopt;
    RecordPairs pairs;
    grid.visitNearPairs([&](const model::GridPoint& point, const model::GridPoint& later) {
        if (exportVerticesEqual(records[point.place], records[later.place]))
            pairs.emplace_back(point.place, later.place);
    });
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}
