// One export's user texts, each repetition reading the nodes' texts as the scene walk of one export does:
//  - BM_EndlessTexts: every node's text never ends, either an empty loop or a loop comparing two strings of 1 MiB
//    (each comparison one instruction), the same text on 1 and on 100 nodes and texts told apart by a number on 1
//    and on 100 nodes (what a file of such nodes costs in minutes without a bound on the export's texts together).
//    The program prints each ratio of 100 nodes to 1 node (goal: at most 5) from the median processor time of five
//    interleaved repetitions, and for the texts comparing strings the time of 100 nodes (goal: seconds).
//  - BM_OrdinaryTexts: 1,000,000 nodes each with a text of the kind real scenes hold on every node, told apart by a
//    number, read once: its time, the texts kept (goal: all of them) and the peak memory of the texts' Lua state.
// Build in release to measure:
//   build/release/Exporter/torvane_user_texts_benchmark
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "errors/export_errors.h"
#include "host/interface.h"
#include "host/scene.h"
#include "host/testing/reset.h"
#include "interleaved_repetitions.h"
#include "kx/utf8.h"
#include "kxvfs/lua/state.h"
#include "params_lua_wrapper.h"
#include "walk/scene_walk.h"
#include "win32/testing/files.h"

namespace {

using kx::bench::median;

// Processor seconds per export of every repetition, by (comparing, varied, nodes).
std::map<std::tuple<int, int, int>, std::vector<double>> exportTimes;

// A new scene of `count` nodes, the text of each made from its number.
std::vector<INode*> textNodes(int count, const std::function<std::string(int)>& text) {
    hoststub::testing::reset_host();
    std::vector<INode*> nodes;
    nodes.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        const std::string name = "N" + number;
        INode* node = hoststub::scene().create_node(utf8_to_wide(name.c_str()));
        node->SetUserPropBuffer(utf8_to_wide(text(i).c_str()));
        nodes.push_back(node);
    }
    return nodes;
}

// Reads every node's text as one export does; the number of nodes whose text gave `fields` properties.
int readTexts(const std::vector<INode*>& nodes, std::size_t fields = 0) {
    int kept = 0;
    ExportUserTexts texts;
    for (INode* node : nodes) {
        NodeParams params;
        readNodeParams(node, params);
        kept += params.properties.size() == fields;
    }
    return kept;
}

void BM_EndlessTexts(benchmark::State& state) {
    const int comparing = int(state.range(0)), varied = int(state.range(1)), count = int(state.range(2));
    const std::vector<INode*> nodes = textNodes(count, [&](int number) {
        std::string text = comparing
                               ? "a = (function() local s = string.rep('x', 2^20) while true do local b = s < s end end)()"
                               : "a = (function() while true do end end)()";
        if (varied)
            text += ", id = " + std::to_string(number);
        return text;
    });
    double seconds = 0.0;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        readTexts(nodes);
        seconds += double(std::clock() - start) / CLOCKS_PER_SEC;
        exportErrorList().clear();
    }
    exportTimes[{comparing, varied, count}].push_back(seconds / double(state.iterations()));
}
BENCHMARK(BM_EndlessTexts)
    ->ArgNames({"comparing", "varied", "nodes"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 100}})
    ->Unit(benchmark::kMillisecond);

void BM_OrdinaryTexts(benchmark::State& state) {
    const int count = int(state.range(0));
    const std::vector<INode*> nodes = textNodes(count, [](int number) {
        const std::string n = std::to_string(number);
        return "kind = 'door', weight = 7, pos = vec3(" + n + ", 1, 2), tag = 'n" + n + "'";
    });
    win32stub::testing::TempDrive config('U');
    config.write("cfg/aux_func.lua", "function vec3(x, y, z) return {'vec3', x, y, z} end");
    hoststub::set_dir(APP_PLUGCFG_DIR, u"U:\\cfg");
    paramsLuaWrapper().close();
    int kept = 0;
    for (auto _ : state)
        kept = readTexts(nodes, 4);
    LuaStateStats stats;
    kx_lua_state_stats(paramsLuaWrapper()(), stats);
    paramsLuaWrapper().close();
    state.counters["kept"] = kept;
    state.counters["texts' Lua MiB"] = double(stats.peak_bytes) / (1 << 20);
    std::printf("%d ordinary texts: %d kept (goal: all), texts' Lua state at most %.1f MiB\n", count, kept,
                double(stats.peak_bytes) / (1 << 20));
}
BENCHMARK(BM_OrdinaryTexts)
    ->Arg(1'000'000)
    ->Repetitions(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    if (!kx::bench::runWithInterleavedRepetitions(argc, argv))
        return 1;
    for (int comparing : {0, 1}) {
        for (int varied : {0, 1}) {
            const auto one = exportTimes.find({comparing, varied, 1});
            const auto hundred = exportTimes.find({comparing, varied, 100});
            if (one == exportTimes.end() || hundred == exportTimes.end())
                continue;
            const double oneTime = median(one->second), hundredTime = median(hundred->second);
            // A text comparing long strings reaches its bound in a few steps, so its 100 nodes are measured
            // against seconds rather than against one node.
            std::printf("%s, %s: 100 nodes %.4f s%s, 1 node %.4f s, 100 / 1 %.2f%s\n",
                        comparing ? "comparing long strings" : "empty loop",
                        varied ? "texts told apart by a number" : "the same text", hundredTime,
                        comparing ? " (goal: seconds)" : "", oneTime, hundredTime / oneTime,
                        comparing && varied ? "" : " (goal: at most 5)");
        }
    }
    return 0;
}
