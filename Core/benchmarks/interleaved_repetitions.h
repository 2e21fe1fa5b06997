// Default flags for a benchmark that compares sizes: five repetitions of each, interleaved, so that a slow spell of a
// shared machine falls on every size rather than on one. Flags on the command line come after them and win.
#pragma once

#include <vector>

namespace kx::bench {

// The arguments to hand to benchmark::Initialize in place of argc and argv.
inline std::vector<char*> withInterleavedRepetitions(int argc, char** argv) {
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleaved[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args{argv[0], repetitions, interleaved};
    args.insert(args.end(), argv + 1, argv + argc);
    return args;
}

}  // namespace kx::bench
