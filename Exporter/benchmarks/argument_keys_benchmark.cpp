// Time of reading one export's argument animation keys: a position argument controller over K keys that no line
// through their neighbours reproduces (so the reduction keeps every one) on one node, K = 100,000 and 200,000; and
// one such controller of 100,000 keys shared by the position controllers of 1 and of 10 nodes. Each repetition
// reads the nodes' argument animation as the transform chains of one export do. The program prints the growth
// from 100,000 to 200,000 keys (goal: at most 2.5) and from 1 to 10 nodes (goal: at most 3), each from the median
// processor time of five interleaved repetitions. The program runs with the host program's heap settings (it
// restarts itself with them), as the plug-in does. Build in release to measure:
//   build/release/Exporter/torvane_argument_keys_benchmark
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "heap_tunables.h"
#include "host/key_control.h"
#include "host/prs_control.h"
#include "host/scene.h"
#include "host/testing/reset.h"
#include "interleaved_repetitions.h"
#include "kivrel_controls.h"
#include "kivrel_manager.h"
#include "kx/utf8.h"
#include "walk/argument_animation.h"

namespace {

using kx::bench::median;

// Processor seconds per export of every repetition, by benchmark and size.
std::map<std::pair<std::string, int>, std::vector<double>> exportTimes;

// Keys a frame apart (160 ticks) at values of a fixed pseudo-random sequence.
Control* noisyKeys(int count) {
    auto* keys = new hoststub::LinearPositionControl;
    unsigned state = 12345;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return float(state >> 8) / float(1 << 24) * 10.0f;
    };
    for (int k = 0; k < count; ++k) {
        const float x = next(), y = next(), z = next();
        keys->SetKey(160 * k, Point3(x, y, z));
    }
    return keys;
}

// `nodes` host nodes, each with a transform controller of its own whose position is one argument controller over
// `keys` keys.
std::vector<INode*> sharingNodes(int nodes, int keys) {
    hoststub::testing::reset_host();
    kivrelManager().Reset();
    auto* argument = new PositionKivrelControl(FALSE);
    argument->SetEntryArgument(argument->AppendController(noisyKeys(keys)), 1);
    std::vector<INode*> result;
    for (int n = 0; n < nodes; ++n) {
        INode* node = hoststub::scene().create_node(utf8_to_wide(("lever" + std::to_string(n)).c_str()));
        auto* transform = new hoststub::PRSControl;
        transform->SetPositionController(argument);
        node->SetTMController(transform);
        result.push_back(node);
    }
    return result;
}

void readAsOneExport(benchmark::State& state, const std::string& name, int nodeCount, int keyCount, int size) {
    const std::vector<INode*> nodes = sharingNodes(nodeCount, keyCount);
    double seconds = 0.0;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        ArgAnimationReader reader;
        for (INode* node : nodes)
            benchmark::DoNotOptimize(reader.read(node));
        seconds += double(std::clock() - start) / CLOCKS_PER_SEC;
    }
    exportTimes[{name, size}].push_back(seconds / double(state.iterations()));
    hoststub::testing::reset_host();
    kivrelManager().Reset();
}

void BM_KeysOnOneNode(benchmark::State& state) {
    const int keys = int(state.range(0));
    readAsOneExport(state, "keys", 1, keys, keys);
}
BENCHMARK(BM_KeysOnOneNode)->ArgName("keys")->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_SharedController(benchmark::State& state) {
    const int nodes = int(state.range(0));
    readAsOneExport(state, "nodes", nodes, 100'000, nodes);
}
BENCHMARK(BM_SharedController)->ArgName("nodes")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void printGrowth(const char* what, const std::string& name, int small, int large, double goal) {
    const auto a = exportTimes.find({name, small}), b = exportTimes.find({name, large});
    if (a == exportTimes.end() || b == exportTimes.end())
        return;
    const double smallTime = median(a->second), largeTime = median(b->second);
    std::printf("%s: %d %.4f s, %d %.4f s, growth %.2f (goal: at most %.1f)\n", what, large, largeTime, small,
                smallTime, largeTime / smallTime, goal);
}

}  // namespace

int main(int argc, char** argv) {
    uvkhost::restart_with_heap_tunables(argv);
    if (!kx::bench::runWithInterleavedRepetitions(argc, argv))
        return 1;
    printGrowth("keys on one node", "keys", 100'000, 200'000, 2.5);
    printGrowth("nodes sharing a controller of 100,000 keys", "nodes", 1, 10, 3.0);
    return 0;
}
