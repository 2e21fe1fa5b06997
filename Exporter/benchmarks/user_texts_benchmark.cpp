// Time of one export's user texts when every node carries a text that never ends: the same text on 1 and on 100
// nodes, and texts told apart by a number on 1 and on 100 nodes (what a file of such nodes costs in minutes
// without a bound on the export's texts together). Each repetition reads the nodes' texts as the scene walk of one
// export does. The program prints each ratio of 100 nodes to 1 node (goal: at most 5) from the median processor
// time of five interleaved repetitions.
// Build in release to measure:
//   build/release/Exporter/torvane_user_texts_benchmark
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "errors/export_errors.h"
#include "host/scene.h"
#include "host/testing/reset.h"
#include "interleaved_repetitions.h"
#include "kx/utf8.h"
#include "params_lua_wrapper.h"
#include "walk/scene_walk.h"

namespace {

using kx::bench::median;

// Processor seconds per export of every repetition, by (varied, nodes).
std::map<std::pair<int, int>, std::vector<double>> exportTimes;

std::vector<INode*> spinningNodes(bool varied, int count) {
    hoststub::testing::reset_host();
    std::vector<INode*> nodes;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        INode* node = hoststub::scene().create_node(utf8_to_wide(("spin" + number).c_str()));
        const std::string text = "a = (function() while true do end end)()" + (varied ? ", id = " + number : "");
        node->SetUserPropBuffer(utf8_to_wide(text.c_str()));
        nodes.push_back(node);
    }
    return nodes;
}

void BM_EndlessTexts(benchmark::State& state) {
    const bool varied = state.range(0) != 0;
    const int count = int(state.range(1));
    const std::vector<INode*> nodes = spinningNodes(varied, count);
    double seconds = 0.0;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        {
            ExportUserTexts texts;
            for (INode* node : nodes) {
                NodeParams params;
                readNodeParams(node, params);
            }
        }
        seconds += double(std::clock() - start) / CLOCKS_PER_SEC;
        exportErrorList().clear();
    }
    exportTimes[{varied, count}].push_back(seconds / double(state.iterations()));
}
BENCHMARK(BM_EndlessTexts)
    ->ArgNames({"varied", "nodes"})
    ->ArgsProduct({{0, 1}, {1, 100}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!kx::bench::runWithInterleavedRepetitions(argc, argv))
        return 1;
    for (int varied : {0, 1}) {
        const auto one = exportTimes.find({varied, 1}), hundred = exportTimes.find({varied, 100});
        if (one == exportTimes.end() || hundred == exportTimes.end())
            continue;
        const double oneTime = median(one->second), hundredTime = median(hundred->second);
        std::printf("%s: 100 nodes %.4f s, 1 node %.4f s, 100 / 1 %.2f (goal: at most 5)\n",
                    varied ? "texts told apart by a number" : "the same text", hundredTime, oneTime,
                    hundredTime / oneTime);
    }
    return 0;
}
