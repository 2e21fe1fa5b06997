// Time of finding the seams of a smoothed terrain: a square of N tiles (N = 2,500 and 10,000), each a grid of 11 by
// 11 vertices sharing its edges with its neighbours, every vertex in smoothing group 1. The time per tile should
// stay about flat as the tiles grow four times in number (a scan over every two tiles grows sixteen times).
// Build in release to measure:
//   build/release/Exporter/torvane_seam_benchmark
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>

#include "meshes/seam_clusters.h"

namespace {

kx::vector<SeamNode> terrain(int side) {
    constexpr int kVertices = 11;
    kx::vector<SeamNode> tiles;
    for (int ty = 0; ty < side; ++ty)
        for (int tx = 0; tx < side; ++tx) {
            SeamNode& tile = tiles.emplace_back();
            for (int y = 0; y < kVertices; ++y)
                for (int x = 0; x < kVertices; ++x) {
                    const double wx = tx * 10.0 + x, wy = ty * 10.0 + y;
                    tile.vertices.push_back({osg::Vec3d(wx, wy, std::sin(wx * 0.3 + wy)), 1});
                }
            tile.bits = 1;
            tile.min.set(tx * 10.0, ty * 10.0, -1.0);
            tile.max.set(tx * 10.0 + 10.0, ty * 10.0 + 10.0, 1.0);
        }
    return tiles;
}

void BM_TerrainSeams(benchmark::State& state) {
    const kx::vector<SeamNode> tiles = terrain(int(std::lround(std::sqrt(double(state.range(0))))));
    std::size_t clusters = 0;
    for (auto _ : state)
        clusters = findSeamClusters(tiles).size();
    state.counters["clusters"] = double(clusters);
    state.counters["per_tile"] = benchmark::Counter(
        double(tiles.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TerrainSeams)->Arg(2'500)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
