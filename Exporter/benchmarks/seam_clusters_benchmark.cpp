// Time of finding the seams of a smoothed terrain: a square of N tiles (N = 2,500 and 10,000), each a grid of 11 by
// 11 vertices sharing its edges with its neighbours, every vertex in smoothing group 1. The time per tile should
// stay about flat as the tiles grow four times in number (a scan over every two tiles grows sixteen times).
// Beside it, one smoothed node, a square grid of N vertices, met at two corners by a small neighbour: at the origin
// against 1e14 out (N = 40,000 and 160,000, one apart), and one apart against 1e-4 apart (N = 90,000 and 360,000).
// The program prints the ratio of each twin (goal: at most 3) and the growth of each from N to 4N (goal: at most
// 4.5x), from the median of five interleaved repetitions.
// Build in release to measure:
//   build/release/Exporter/torvane_seam_benchmark
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <tuple>
#include <vector>

#include "heap_tunables.h"
#include "interleaved_repetitions.h"

#include "meshes/seam_clusters.h"

namespace {

using kx::bench::median;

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

// A square grid of about `count` vertices `step` apart with its corner at `origin`, and a quad beside it whose two
// vertices lie on the grid's corners on x = origin.
kx::vector<SeamNode> patch(int count, double step, double origin) {
    const int side = int(std::lround(std::sqrt(double(count))));
    kx::vector<SeamNode> nodes(2);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            nodes[0].vertices.push_back({osg::Vec3d(origin + x * step, origin + y * step, origin), 1});
    const double top = origin + (side - 1) * step;
    for (const osg::Vec3d& p : {osg::Vec3d(origin, origin, origin), osg::Vec3d(origin, top, origin),
                                osg::Vec3d(origin - 1.0, origin, origin), osg::Vec3d(origin - 1.0, top, origin)})
        nodes[1].vertices.push_back({p, 1});
    for (SeamNode& node : nodes)
        setBoxAndBits(node);
    return nodes;
}

// Processor seconds per run of every repetition (other work on the machine does not enter them), by twin,
// variant and size.
std::map<std::tuple<int, int, int>, std::vector<double>> patchTimes;
enum Twin { far, crowded };

void patchSeams(benchmark::State& state, Twin twin) {
    const int variant = int(state.range(0)), count = int(state.range(1));
    const double step = twin == crowded && variant ? 1e-4 : 1.0;
    const double origin = twin == far && variant ? 1e14 : 0.0;
    const kx::vector<SeamNode> nodes = patch(count, step, origin);
    std::size_t clusters = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        clusters = findSeamClusters(nodes).size();
        seconds += double(std::clock() - start) / CLOCKS_PER_SEC;
    }
    if (clusters == 0)
        state.SkipWithError("the corners were not matched");
    state.counters["per_vertex"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    patchTimes[{twin, variant, count}].push_back(seconds / double(state.iterations()));
}

void BM_FarSeams(benchmark::State& state) { patchSeams(state, far); }
void BM_CrowdedSeams(benchmark::State& state) { patchSeams(state, crowded); }
BENCHMARK(BM_FarSeams)
    ->ArgNames({"far", "vertices"})
    ->ArgsProduct({{0, 1}, {40'000, 160'000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdedSeams)
    ->ArgNames({"crowded", "vertices"})
    ->ArgsProduct({{0, 1}, {90'000, 360'000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The heap the code has in the host program: first-touch page faults of fresh memory otherwise outweigh the
    // work on the larger sizes.
    uvkhost::restart_with_heap_tunables(argv);
    if (!kx::bench::runWithInterleavedRepetitions(argc, argv))
        return 1;
    const auto time = [](Twin twin, int variant, int count) {
        const auto found = patchTimes.find({twin, variant, count});
        return found == patchTimes.end() ? 0.0 : median(found->second);
    };
    struct Pair {
        Twin twin;
        const char* odd;
        const char* ordinary;
        int count;
    };
    for (const Pair& pair : {Pair{far, "far", "near", 40'000}, Pair{crowded, "crowded", "ordinary", 90'000}}) {
        for (int count : {pair.count, 4 * pair.count})
            if (time(pair.twin, 1, count) > 0.0 && time(pair.twin, 0, count) > 0.0)
                std::printf("%d vertices: %s %.4f s, %s %.4f s, %s / %s %.2f (goal: at most 3)\n", count, pair.odd,
                            time(pair.twin, 1, count), pair.ordinary, time(pair.twin, 0, count), pair.odd,
                            pair.ordinary, time(pair.twin, 1, count) / time(pair.twin, 0, count));
        for (int variant : {0, 1})
            if (time(pair.twin, variant, pair.count) > 0.0 && time(pair.twin, variant, 4 * pair.count) > 0.0)
                std::printf("%s growth from %d to %d vertices: %.2fx (goal: at most 4.5x)\n",
                            variant ? pair.odd : pair.ordinary, pair.count, 4 * pair.count,
                            time(pair.twin, variant, 4 * pair.count) / time(pair.twin, variant, pair.count));
    }
    return 0;
}
