// Time of grouping the render nodes of a model for merging when N mesh nodes share one material and one control
// node but each has user properties of its own (N = 20,000 and 40,000), as a user text "TYPE = 'renderable', mass =
// R, kind = 'doorI'" gives them: a name of its own and a mass of its own, or the mass alone telling the nodes apart
// (the masses 1e-4 apart, further than the comparison's tolerance). No two nodes merge. The program prints each
// variant's ratio of the larger to the smaller model (goal: at most 2.5, twice the nodes) from the median processor
// time of five interleaved repetitions. The program runs with the host program's heap settings (it restarts itself
// with them).
// Build in release to measure:
//   build/release/Orvalis/orvalis_merge_benchmark
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "class_registry.h"
#include "heap_tunables.h"
#include "interleaved_repetitions.h"
#include "nodes/root_node.h"
#include "properties.h"
#include "utils/render_node_merging.h"

namespace {

using kx::bench::median;

// Processor seconds per grouping of every repetition, by (variant, nodes).
std::map<std::pair<int, int>, std::vector<double>> groupingTimes;
enum Variant { ownNames, massesOnly };
const char* const variantNames[] = {"a name and a mass of its own", "a mass of its own"};

template <class P, class V>
model::Ref<model::IProperty> property(const char* name, V value) {
    auto p = model::ClassRegistry::instance().create<P>();
    p->name = name;
    p->value = value;
    return model::Ref<model::IProperty>(p);
}

model::Ref<model::RootNode> doors(Variant variant, int count) {
    auto& registry = model::ClassRegistry::instance();
    auto root = registry.create<model::RootNode>();
    auto top = registry.create<model::Node>();
    root->setTransformRoot(top);
    kx::Ptr<model::PropertiesSet> material(new model::PropertiesSet);
    material->vertexFormat[model::Position0] = 3;
    const kx::vector<float> triangle{0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < count; ++i) {
        auto node = registry.create<model::RenderNode>();
        node->setMaterial(material);
        node->vertices = model::Vertices(triangle, 3, material->vertexFormat);
        node->indexData = model::Indices(model::PrimitiveKind::Triangles, kx::vector<std::uint32_t>{0, 1, 2});
        node->parts[0].controlNode = top;
        const std::string kind = variant == ownNames ? "door" + std::to_string(i) : "door";
        node->getProperties() = {property<model::StringProperty>("TYPE", "renderable"),
                                 property<model::FloatProperty>("mass", 1.0f + 1e-4f * float(i)),
                                 property<model::StringProperty>("kind", kind)};
        root->addRenderNode(node);
    }
    return root;
}

void BM_GroupDistinctNodes(benchmark::State& state) {
    const Variant variant = Variant(state.range(0));
    const int count = int(state.range(1));
    state.SetLabel(variantNames[variant]);
    const model::Ref<model::RootNode> root = doors(variant, count);
    std::size_t groups = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        model::MergeCounters counters;
        const std::clock_t start = std::clock();
        groups = model::groupMergeableNodes<model::RenderNode>(root.get(), counters).size();
        seconds += double(std::clock() - start) / CLOCKS_PER_SEC;
    }
    if (groups != std::size_t(count))
        state.SkipWithError("nodes were merged");
    groupingTimes[{variant, count}].push_back(seconds / double(state.iterations()));
}
BENCHMARK(BM_GroupDistinctNodes)
    ->ArgNames({"variant", "nodes"})
    ->ArgsProduct({{ownNames, massesOnly}, {20'000, 40'000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The heap the code has in the host program: fresh pages of the larger model otherwise cost more than its work.
    uvkhost::restart_with_heap_tunables(argv);
    if (!kx::bench::runWithInterleavedRepetitions(argc, argv))
        return 1;
    for (Variant variant : {ownNames, massesOnly}) {
        const auto small = groupingTimes.find({variant, 20'000}), large = groupingTimes.find({variant, 40'000});
        if (small != groupingTimes.end() && large != groupingTimes.end())
            std::printf("nodes with %s, 40000 against 20000: %.4f s against %.4f s, %.2fx (goal: at most 2.5)\n",
                        variantNames[variant], median(large->second), median(small->second),
                        median(large->second) / median(small->second));
    }
    return 0;
}
