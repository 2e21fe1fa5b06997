// Scene-file reading against the number of materials: every material name is checked against all the others, so
// the time per material must stay flat as the list grows. Run from a release build:
//   build/release/Host/uvkhost_scene_benchmark
#include <benchmark/benchmark.h>

#include <string>

#include "host.h"
#include "scene_file.h"

namespace {

std::string materials_scene(std::size_t count) {
    std::string json = R"({"materials": [)";
    for (std::size_t i = 0; i < count; ++i)
        json += (i ? ",{\"name\": \"m" : "{\"name\": \"m") + std::to_string(i) + "\"}";
    return json + "]}";
}

void BM_MaterialList(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::string json = materials_scene(count);
    for (auto _ : state) {
        auto file = uvkhost::parse_scene(json);
        if (file.scene->materials().size() != count) {
            state.SkipWithError("not every material was read");
            return;
        }
        benchmark::DoNotOptimize(file);
    }
    state.counters["per_material"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MaterialList)->Arg(5000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
