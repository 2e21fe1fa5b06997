// Ordinary pattern calls of the sandbox's string library against Lua 5.1's own, one row a call, each run a Lua loop
// of 10,000 of them, timed in processor time:
//  - outside a text: run as a chunk of the sandbox's state (install), with its functions, and with Lua's own put
//    back in their place (so that only the functions differ, not the strings' __index of the sandbox);
//  - in a text: the loop run as a node's text runs, bounded, in the same two states (Lua's own uncounted, so what
//    the sandbox adds to a call shows).
// Goal: the sandbox's at most 1.3 times Lua's own, in a text and outside one. Each iteration times both libraries
// one after the other; a row's figures are the medians of its runs and of the ratios of its pairs over five
// interleaved repetitions. The program prints a table of the rows and how many meet the goal.
// Build in release to measure:
//   build/release/UVKUtils/uvkutils_pattern_benchmark
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "interleaved_repetitions.h"
#include "user_text_budget.h"
#include "user_text_sandbox.h"

namespace {

using kx::bench::median;

struct Row {
    const char* name;
    // Run once before the loop.
    const char* setUp;
    // One call, in a loop of kCalls.
    const char* call;
};

constexpr int kCalls = 10000;

const Row kRows[] = {
    {"find of a word", "local line = 'door_left_01 hinge=left angle=90 locked'", "line:find('angle')"},
    {"plain find", "local line = 'door_left_01 hinge=left angle=90 locked'", "line:find('=', 1, true)"},
    {"find of a pattern", "local line = 'door_left_01 hinge=left angle=90 locked'", "line:find('%d+')"},
    {"match with captures", "local line = 'speed_limit = 42'", "line:match('^([%w_]+)%s*=%s*(%d+)$')"},
    {"gsub with a string", "local s = 'wheel_left_front_01'", "s:gsub('_', '.')"},
    {"gsub with a table", "local s, names = 'wheel left front', {left = 'L', front = 'F'}", "s:gsub('%a+', names)"},
    {"gsub with a function", "local s, f = 'row 12 col 7', function(d) return d * 2 end", "s:gsub('%d+', f)"},
    {"gmatch splitting a line of 20 fields", "local line = ('12.5,'):rep(19) .. '12.5'",
     "for field in line:gmatch('[^,]+') do end"},
    {"trim of a 1 KB string", "local s = '  ' .. ('word '):rep(200) .. '  '", "s:gsub('^%s*(.-)%s*$', '%1')"},
};

enum class Where { kOutside, kInText };
enum class Library { kLua, kSandbox };

std::string chunkOf(const Row& row) {
    return std::string("a = (function() ") + row.setUp + " for i = 1, " + std::to_string(kCalls) + " do " +
           row.call + " end return 1 end)()";
}

// The four states: Lua's own and the sandbox's library, each ready to run a chunk outside a text or as one.
class States {
public:
    States() {
        for (auto& [key, L] : states_) {
            L = luaL_newstate();
            luaL_openlibs(L);
            keepOwnFunctions(L);
            lu::sandbox::install(L);
            if (key.second == Library::kLua)
                putOwnFunctionsBack(L);
        }
    }
    ~States() {
        for (auto& [key, L] : states_)
            lua_close(L);
    }

    // Processor microseconds of one run of `chunk`, or a negative number when it failed.
    double run(Where where, Library library, const std::string& chunk) {
        lua_State* L = states_.at({where, library});
        const double start = threadMicros();
        int status;
        if (where == Where::kOutside) {
            status = luaL_dostring(L, chunk.c_str());
        } else {
            lua_newtable(L);
            lu::sandbox::SharedWork shared{lu::sandbox::kCallWork};
            status = lu::sandbox::loadAndRunIn(L, chunk, -1, nullptr, &shared);
        }
        const double micros = threadMicros() - start;
        if (status != 0)
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        lua_settop(L, 0);
        return status == 0 ? micros : -1;
    }

private:
    static void keepOwnFunctions(lua_State* L) {
        luaL_dostring(L, "own = {} for _, name in ipairs({'find', 'match', 'gmatch', 'gsub', 'gfind'}) do "
                         "own[name] = string[name] end");
    }
    static void putOwnFunctionsBack(lua_State* L) {
        luaL_dostring(L, "for name, f in pairs(own) do string[name] = f end");
    }
    static double threadMicros() {
        timespec now;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
    }

    std::map<std::pair<Where, Library>, lua_State*> states_{{{Where::kOutside, Library::kLua}, nullptr},
                                                            {{Where::kOutside, Library::kSandbox}, nullptr},
                                                            {{Where::kInText, Library::kLua}, nullptr},
                                                            {{Where::kInText, Library::kSandbox}, nullptr}};
};

States& states() {
    static States all;
    return all;
}

// Each pair of runs, Lua's own and the sandbox's one after the other, by row and place.
struct Pair {
    double own = 0;
    double ours = 0;
};
std::map<std::pair<int, Where>, std::vector<Pair>> pairs;

// Each iteration runs the row with both libraries, in turns that swap, so that a slow spell of a shared machine
// falls on both; the ratio of a pair is the sandbox's time over Lua's own.
void BM_PatternCall(benchmark::State& state) {
    const int index = int(state.range(0));
    const auto where = Where(state.range(1));
    const Row& row = kRows[index];
    state.SetLabel(std::string(row.name) + (where == Where::kOutside ? ", outside" : ", in a text"));
    const std::string chunk = chunkOf(row);
    bool ownFirst = true;
    for (auto _ : state) {
        Pair pair;
        for (const Library library : {ownFirst ? Library::kLua : Library::kSandbox,
                                      ownFirst ? Library::kSandbox : Library::kLua})
            (library == Library::kLua ? pair.own : pair.ours) = states().run(where, library, chunk);
        pairs[{index, where}].push_back(pair);
        ownFirst = !ownFirst;
    }
}
BENCHMARK(BM_PatternCall)
    ->ArgsProduct({benchmark::CreateDenseRange(0, int(std::size(kRows)) - 1, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

constexpr double kGoal = 1.3;

void printRows() {
    std::printf("\n%-40s %-11s %14s %14s %7s  %s\n", "row", "where", "Lua's own µs", "sandbox's µs", "ratio",
                "verdict");
    int rows = 0, met = 0;
    for (const auto& [key, all] : pairs) {
        std::vector<double> own, ours, ratios;
        bool failed = false;
        for (const Pair& pair : all) {
            own.push_back(pair.own);
            ours.push_back(pair.ours);
            ratios.push_back(pair.ours / pair.own);
            failed = failed || pair.own <= 0 || pair.ours <= 0;
        }
        const double ratio = median(ratios);
        const bool meets = !failed && ratio <= kGoal;
        ++rows;
        met += meets;
        std::printf("%-40s %-11s %14.1f %14.1f %7.3f  %s\n", kRows[key.first].name,
                    key.second == Where::kOutside ? "outside" : "in a text", median(own), median(ours), ratio,
                    meets ? "meets" : "MISSES");
    }
    std::printf("\nrows meeting the goal (the sandbox's at most %.1f times Lua's own, the median of paired runs): "
                "%d of %d\n",
                kGoal, met, rows);
}

}  // namespace

int main(int argc, char** argv) {
    states();
    const bool ran = kx::bench::runWithInterleavedRepetitions(argc, argv);
    if (!ran)
        return 1;
    printRows();
    return 0;
}
