// Time of listing the bones of a scene where one Skin modifier of N bones is shared by N nodes (N = 2,000 and
// 4,000), then asking for every node of the scene whether it is a bone, as an export does before it converts the
// nodes. Each run finds the scene out of the processor's nearer caches, as an export does: else the smaller scene
// alone would stay in them from run to run. The program prints the ratio of the larger to the smaller scene (goal:
// at most 2.5, twice the work) from the median processor time of five interleaved repetitions. The program runs
// with the host program's heap settings (it restarts itself with them).
// Build in release to measure:
//   build/release/Exporter/torvane_bones_benchmark
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "heap_tunables.h"
#include "host/object.h"
#include "host/scene.h"
#include "host/skin.h"
#include "interleaved_repetitions.h"
#include "kx/utf8.h"
#include "scene/bones_registry.h"

namespace {

using kx::bench::median;

// Processor seconds per run of every repetition, by the number of bones.
std::map<int, std::vector<double>> runTimes;

// N bones, then N nodes of one mesh under one Skin of those bones.
class SharedSkinScene {
public:
    explicit SharedSkinScene(int count) {
        for (int i = 0; i < count; ++i) {
            INode* bone = scene_.create_node(utf8_to_wide(("bone" + std::to_string(i)).c_str()));
            skin_.AddBone(bone);
            nodes_.push_back(bone);
        }
        skinned_.AddModifier(&skin_);
        for (int i = 0; i < count; ++i) {
            INode* node = scene_.create_node(utf8_to_wide(("skinned" + std::to_string(i)).c_str()));
            node->SetObjectRef(&skinned_);
            nodes_.push_back(node);
        }
    }

    INode* root() { return scene_.root(); }
    const std::vector<INode*>& nodes() const { return nodes_; }

private:
    hoststub::Scene scene_;
    Object mesh_{GEOMOBJECT_CLASS_ID, TRIOBJECT_CLASS_ID};
    hoststub::SkinModifier skin_;
    IDerivedObject skinned_{&mesh_};
    std::vector<INode*> nodes_;
};

// Reads more memory than the nearer caches hold, so that what a run reads next comes from farther out.
void evictCaches() {
    static std::vector<std::uint64_t> other((std::size_t(32) << 20) / sizeof(std::uint64_t), 1);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < other.size(); i += 8)
        sum += other[i]++;
    benchmark::DoNotOptimize(sum);
}

void BM_SharedSkinBones(benchmark::State& state) {
    const int count = int(state.range(0));
    SharedSkinScene scene(count);
    std::size_t bones = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        evictCaches();
        state.ResumeTiming();
        const std::clock_t start = std::clock();
        BonesRegistry registry;
        collectBones(registry, scene.root());
        for (INode* node : scene.nodes())
            bones += registry.isBone(node) ? 1 : 0;
        seconds += double(std::clock() - start) / CLOCKS_PER_SEC;
    }
    if (bones != std::size_t(count) * state.iterations())
        state.SkipWithError("the bones were not listed");
    runTimes[count].push_back(seconds / double(state.iterations()));
}
BENCHMARK(BM_SharedSkinBones)->Arg(2'000)->Arg(4'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The heap the code has in the host program: with small pages the larger scene's nodes alone outgrow the
    // processor's table of page addresses.
    uvkhost::restart_with_heap_tunables(argv);
    if (!kx::bench::runWithInterleavedRepetitions(argc, argv))
        return 1;
    const auto small = runTimes.find(2'000), large = runTimes.find(4'000);
    if (small != runTimes.end() && large != runTimes.end())
        std::printf("one Skin shared by as many nodes as it has bones, 4000 against 2000: %.5f s against %.5f s, "
                    "%.2fx (goal: at most 2.5)\n",
                    median(large->second), median(small->second), median(large->second) / median(small->second));
    return 0;
}
