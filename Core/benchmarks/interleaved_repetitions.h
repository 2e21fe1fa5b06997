// Runs a benchmark that compares sizes with five repetitions of each, interleaved, so that a slow spell of a shared
// machine falls on every size rather than on one, and takes the median of what the repetitions measured. Flags on
// the command line come after these defaults and win.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace kx::bench {

// Runs the registered benchmarks; false, with a message, when an argument is not a benchmark flag.
inline bool runWithInterleavedRepetitions(int argc, char** argv) {
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleaved[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args{argv[0], repetitions, interleaved};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return false;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return true;
}

// The middle value (the upper of the two middle ones of an even count); `values` must not be empty.
inline double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

}  // namespace kx::bench
