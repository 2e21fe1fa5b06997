// One export's user texts, each repetition reading the nodes' texts as the scene walk of one export does. Times
// are processor times, the median of five interleaved repetitions unless a row says otherwise. The program prints:
//  - BM_EndlessTexts: a text that never ends (an empty loop, or a loop comparing two strings of 1 MiB, each
//    comparison one instruction), the same on 100 nodes and on 1 node, and told apart by a number: for the empty
//    loop 100 / 1 (goal: at most 5); the texts comparing strings are stopped within microseconds, far less than
//    what reporting a node costs, so theirs is the time of 100 nodes (goal: seconds).
//  - BM_EndlessKinds: 10,000 nodes of endless texts told apart by a number, run once: an empty loop, a loop making
//    16 KiB strings, and 600 strings of 8 KiB that the string table's hash does not tell apart followed by 20,000
//    strings of 16 KiB. The time of each (goal: under 10 s).
//  - BM_EndlessBesideOrdinary: 100,000 empty loops against 100,000 texts of the kind real scenes hold, three
//    repetitions: both times and endless / ordinary (goal: at most 5).
//  - BM_LongFieldLists: 1,000 nodes each with 300 vec3 fields, alone and after 3 endless texts in the same export,
//    and one node with 3,000: the time and the nodes that kept every field (goal: all).
//  - For each endless kind, processor time per unit of work charged: a unit must take a small fraction of the
//    clock's last resort (1 µs of processor time a unit allowed, beyond a quarter second for stalls), or the clock
//    rather than the work decides what an export keeps.
//  - BM_LoopsTheCountCannotSee: 100 nodes whose texts spin in next over a table of 2^17 slots emptied in place (next
//    handed on by the auxiliary script), each building its table or taking the script's: the export's time (goal:
//    about a minute at most), which only the clock's last resort bounds.
//  - BM_OrdinaryTexts: 1,000,000 such ordinary texts read once, and as many that also trim a name with a helper of
//    the script and match a part of one: the time, the texts kept (goal: all) and the peak memory of the texts' Lua
//    state.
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

// What one export of the nodes' texts took and was charged.
struct Export {
    double seconds = 0;
    // Nodes whose text gave the fields asked for.
    int kept = 0;
    // Work charged to the texts that ran, and how many of them were stopped for too much work.
    double work = 0;
    int stopped = 0;
};

// Every repetition's export, by (comparing, varied, nodes).
std::map<std::tuple<int, int, int>, std::vector<Export>> endlessTexts;
// By kind of endless text.
std::map<int, std::vector<Export>> endlessKinds;
// By whether the texts never end.
std::map<int, std::vector<Export>> besideOrdinary;
// By (fields, nodes, endless texts before them).
std::map<std::tuple<int, int, int>, std::vector<Export>> longFieldLists;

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

// Reads every node's text as one export does; the number of nodes whose text gave `fields` properties. With
// `charged`, adds what each text that ran was charged.
int readTexts(const std::vector<INode*>& nodes, std::size_t fields = 0, Export* charged = nullptr) {
    int kept = 0;
    ExportUserTexts texts;
    lu::sandbox::SharedWork& work = paramsLuaWrapper().textWork();
    for (INode* node : nodes) {
        // A text met again in the export may not run, and then it is charged nothing.
        work.lastWork = 0;
        work.lastStopped = false;
        NodeParams params;
        readNodeParams(node, params);
        kept += params.properties.size() == fields;
        if (charged) {
            charged->work += work.lastWork;
            charged->stopped += work.lastStopped;
        }
    }
    return kept;
}

// One export of the nodes' texts in processor time; its error list is emptied, as each export starts with none.
Export timedExport(const std::vector<INode*>& nodes, std::size_t fields = 0) {
    Export result;
    const std::clock_t start = std::clock();
    result.kept = readTexts(nodes, fields, &result);
    result.seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    exportErrorList().clear();
    return result;
}

double medianSeconds(const std::vector<Export>& exports) {
    std::vector<double> seconds;
    for (const Export& e : exports)
        seconds.push_back(e.seconds);
    return median(seconds);
}

double medianMicrosecondsPerUnit(const std::vector<Export>& exports) {
    std::vector<double> perUnit;
    for (const Export& e : exports)
        perUnit.push_back(e.seconds * 1e6 / e.work);
    return median(perUnit);
}

// The auxiliary script of the texts' state, as the host's configuration folder holds it, for the object's lifetime;
// the state is made again on both ends so no other row runs with it.
class AuxScript {
public:
    explicit AuxScript(const char* script) : folder_('U') {
        folder_.write("cfg/aux_func.lua", script);
        hoststub::set_dir(APP_PLUGCFG_DIR, u"U:\\cfg");
        paramsLuaWrapper().close();
    }
    ~AuxScript() { paramsLuaWrapper().close(); }
    AuxScript(const AuxScript&) = delete;
    AuxScript& operator=(const AuxScript&) = delete;

private:
    win32stub::testing::TempDrive folder_;
};

constexpr const char* kVec3Script = "function vec3(x, y, z) return {'vec3', x, y, z} end";

std::string ordinaryText(int number) {
    const std::string n = std::to_string(number);
    return "kind = 'door', weight = 7, pos = vec3(" + n + ", 1, 2), tag = 'n" + n + "'";
}

// Texts that never end within any bound, each told apart from the others by a number.
enum EndlessKind { kEmptyLoop, kRepLoop, kCollidingStrings };
const char* const kEndlessNames[] = {"empty loop", "loop making 16 KiB strings", "colliding strings"};

std::string endlessText(int kind, int number) {
    static const char* const bodies[] = {
        "a = (function() while true do end end)()",
        "a = (function() local rep = string.rep while true do rep('x', 16384) end return 1 end)()",
        // For 8 KiB Lua 5.1's string hash reads every 257th byte from the end, never bytes 8185-8187, so all 600
        // strings fall in one chain of the string table with the same hash and length.
        "a = (function() local t = {} for i = 0, 599 do"
        " local a, b, c = i % 10, (i - i % 10) / 10 % 10, (i - i % 100) / 100"
        " t[i + 1] = string.rep('x', 8184) .. string.char(65 + a, 65 + b, 65 + c) .. string.rep('x', 5) end"
        " for i = 1, 20000 do string.rep('x', 16384) end return 1 end)()",
    };
    return std::string(bodies[kind]) + ", id = " + std::to_string(number);
}

// `p0 = vec3(0.25, -0.5, 0.75), p1 = vec3(0.25, -1.5, 0.75), ...`
std::string fieldList(int fields) {
    std::string text;
    char field[64];
    for (int i = 0; i < fields; ++i) {
        std::snprintf(field, sizeof field, "%sp%d = vec3(0.25, %.1f, 0.75)", i ? ", " : "", i, -0.5 - i);
        text += field;
    }
    return text;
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
    Export total;
    for (auto _ : state) {
        const Export e = timedExport(nodes);
        total.seconds += e.seconds;
        total.work += e.work;
    }
    total.seconds /= double(state.iterations());
    total.work /= double(state.iterations());
    endlessTexts[{comparing, varied, count}].push_back(total);
}
BENCHMARK(BM_EndlessTexts)
    ->ArgNames({"comparing", "varied", "nodes"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 100}})
    ->Unit(benchmark::kMillisecond);

void BM_EndlessKinds(benchmark::State& state) {
    const int kind = int(state.range(0)), count = int(state.range(1));
    const std::vector<INode*> nodes = textNodes(count, [&](int number) { return endlessText(kind, number); });
    for (auto _ : state)
        endlessKinds[kind].push_back(timedExport(nodes));
}
BENCHMARK(BM_EndlessKinds)
    ->ArgNames({"kind", "nodes"})
    ->ArgsProduct({{kEmptyLoop, kRepLoop, kCollidingStrings}, {10'000}})
    ->Repetitions(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_EndlessBesideOrdinary(benchmark::State& state) {
    const int endless = int(state.range(0)), count = int(state.range(1));
    const std::vector<INode*> nodes = textNodes(
        count, [&](int number) { return endless ? endlessText(kEmptyLoop, number) : ordinaryText(number); });
    const AuxScript script(kVec3Script);
    for (auto _ : state)
        besideOrdinary[endless].push_back(timedExport(nodes, endless ? 0 : 4));
}
BENCHMARK(BM_EndlessBesideOrdinary)
    ->ArgNames({"endless", "nodes"})
    ->ArgsProduct({{0, 1}, {100'000}})
    ->Repetitions(3)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_LongFieldLists(benchmark::State& state) {
    const int fields = int(state.range(0)), count = int(state.range(1)), endless = int(state.range(2));
    const std::string text = fieldList(fields);
    // The endless texts come first, so the export's shared work is spent before the long lists run.
    const std::vector<INode*> nodes = textNodes(
        endless + count, [&](int number) { return number < endless ? endlessText(kEmptyLoop, number) : text; });
    const AuxScript script(kVec3Script);
    for (auto _ : state)
        longFieldLists[{fields, count, endless}].push_back(timedExport(nodes, std::size_t(fields)));
}
BENCHMARK(BM_LongFieldLists)
    ->ArgNames({"fields", "nodes", "endless"})
    ->Args({300, 1'000, 0})
    ->Args({300, 1'000, 3})
    ->Args({3'000, 1, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The ordinary text, and beside its fields two that run pattern functions: a helper trimming what the text gives it
// and a match of the text's own.
constexpr const char* kTrimScript = "function vec3(x, y, z) return {'vec3', x, y, z} end\n"
                                    "function trim(s) return (s:gsub('^%s*(.-)%s*$', '%1')) end";
std::string ordinaryPatternText(int number) {
    const std::string n = std::to_string(number);
    return ordinaryText(number) + ", name = trim('  door " + n + "  '), side = ('door_left_" + n +
           "'):match('_(%a+)_')";
}

void BM_OrdinaryTexts(benchmark::State& state) {
    const int count = int(state.range(0)), patterns = int(state.range(1));
    const std::vector<INode*> nodes = textNodes(count, patterns ? ordinaryPatternText : ordinaryText);
    const AuxScript script(patterns ? kTrimScript : kVec3Script);
    int kept = 0;
    for (auto _ : state)
        kept = readTexts(nodes, patterns ? 6 : 4);
    LuaStateStats stats;
    kx_lua_state_stats(paramsLuaWrapper()(), stats);
    state.counters["kept"] = kept;
    state.counters["texts' Lua MiB"] = double(stats.peak_bytes) / (1 << 20);
    std::printf("%d ordinary texts%s: %d kept (goal: all), texts' Lua state at most %.1f MiB\n", count,
                patterns ? " calling pattern functions" : "", kept, double(stats.peak_bytes) / (1 << 20));
}
BENCHMARK(BM_OrdinaryTexts)
    ->ArgNames({"nodes", "patterns"})
    ->ArgsProduct({{1'000'000}, {0, 1}})
    ->Repetitions(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Texts spinning in next over a table of 2^17 slots emptied in place, four calls a turn: each call walks every slot
// in C, which the count does not see, so only the clock stops them. By whether each text builds its table itself
// (the count charges that) or takes one the script built.
std::map<int, std::vector<Export>> unseenLoops;

void BM_LoopsTheCountCannotSee(benchmark::State& state) {
    const int own = int(state.range(0)), count = int(state.range(1));
    const std::string table =
        own ? "local t = {} for i = 1, 2^17 do t[i] = i end for i = 1, 2^17 do t[i] = nil end " : "local t = emptied() ";
    const std::vector<INode*> nodes = textNodes(count, [&](int number) {
        return "a = (function() " + table + "while true do next(t) next(t) next(t) next(t) end end)(), id = " +
               std::to_string(number);
    });
    const AuxScript script("next = next local t = {} for i = 1, 2^17 do t[i] = i end for i = 1, 2^17 do t[i] = nil "
                           "end function emptied() return t end");
    for (auto _ : state)
        unseenLoops[own].push_back(timedExport(nodes));
}
BENCHMARK(BM_LoopsTheCountCannotSee)
    ->ArgNames({"own table", "nodes"})
    ->ArgsProduct({{0, 1}, {100}})
    ->Repetitions(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void printEndlessTexts() {
    for (int comparing : {0, 1}) {
        for (int varied : {0, 1}) {
            const auto one = endlessTexts.find({comparing, varied, 1});
            const auto hundred = endlessTexts.find({comparing, varied, 100});
            if (one == endlessTexts.end() || hundred == endlessTexts.end())
                continue;
            const double oneTime = medianSeconds(one->second), hundredTime = medianSeconds(hundred->second);
            // A text comparing long strings reaches its bound in a few steps, so its 100 nodes are measured
            // against seconds rather than against one node, whose time is mostly reporting it.
            std::printf("%s, %s: 100 nodes %.4f s%s, 1 node %.4f s, 100 / 1 %.2f%s\n",
                        comparing ? "comparing long strings" : "empty loop",
                        varied ? "texts told apart by a number" : "the same text", hundredTime,
                        comparing ? " (goal: seconds)" : "", oneTime, hundredTime / oneTime,
                        comparing ? "" : " (goal: at most 5)");
        }
    }
}

void printEndlessKinds() {
    for (const auto& [kind, exports] : endlessKinds) {
        const Export& last = exports.back();
        std::printf("%s, 10,000 nodes told apart by a number: %.2f s (goal: under 10 s), %d stopped for too much "
                    "work\n",
                    kEndlessNames[kind], medianSeconds(exports), last.stopped);
    }
}

void printBesideOrdinary() {
    const auto ordinary = besideOrdinary.find(0), endless = besideOrdinary.find(1);
    if (ordinary == besideOrdinary.end() || endless == besideOrdinary.end())
        return;
    const double ordinaryTime = medianSeconds(ordinary->second), endlessTime = medianSeconds(endless->second);
    std::printf("100,000 empty loops %.2f s, 100,000 ordinary texts %.2f s (%d kept), endless / ordinary %.2f "
                "(goal: at most 5)\n",
                endlessTime, ordinaryTime, ordinary->second.back().kept, endlessTime / ordinaryTime);
}

void printUnseenLoops() {
    for (const auto& [own, exports] : unseenLoops) {
        std::printf("100 nodes spinning in next over a table emptied in place, %s: %.2f s (goal: about a minute at "
                    "most), %d stopped for too much work\n",
                    own ? "each building its own" : "the script's", medianSeconds(exports), exports.back().stopped);
    }
}

void printLongFieldLists() {
    for (const auto& [key, exports] : longFieldLists) {
        const auto [fields, count, endless] = key;
        int fewestKept = count;
        for (const Export& e : exports)
            fewestKept = std::min(fewestKept, e.kept);
        const std::string after = endless ? ", after " + std::to_string(endless) + " endless texts" : "";
        std::printf("%d node%s of %d vec3 fields%s: %.4f s, %d kept all %d properties (goal: all %d)\n", count,
                    count == 1 ? "" : "s", fields, after.c_str(), medianSeconds(exports), fewestKept, fields, count);
    }
}

// Work charged against processor time, for every endless kind that ran.
void printTimePerUnit() {
    std::printf("Processor time per unit of work charged (the clock stops a text past 1 µs a unit allowed and "
                "its stall room):\n");
    for (int comparing : {0, 1}) {
        const auto hundred = endlessTexts.find({comparing, 1, 100});
        if (hundred != endlessTexts.end())
            std::printf("  %s, 100 nodes: %.4f µs per unit\n",
                        comparing ? "comparing long strings" : "empty loop",
                        medianMicrosecondsPerUnit(hundred->second));
    }
    for (const auto& [kind, exports] : endlessKinds)
        std::printf("  %s, 10,000 nodes: %.4f µs per unit\n", kEndlessNames[kind],
                    medianMicrosecondsPerUnit(exports));
    if (const auto endless = besideOrdinary.find(1); endless != besideOrdinary.end())
        std::printf("  empty loop, 100,000 nodes: %.4f µs per unit\n", medianMicrosecondsPerUnit(endless->second));
}

}  // namespace

int main(int argc, char** argv) {
    if (!kx::bench::runWithInterleavedRepetitions(argc, argv))
        return 1;
    printEndlessTexts();
    printEndlessKinds();
    printBesideOrdinary();
    printLongFieldLists();
    printUnseenLoops();
    printTimePerUnit();
    return 0;
}
