// Making and letting go of references in the host stand-in, in the shapes where a list search per link would make
// the whole quadratic: a target shared by many makers, a maker holding many targets, a maker holding one target in
// many slots. The links are let go newest first, so a search from the oldest end crosses every other link each time.
// The time per link should stay about flat as the count grows, but for the shared target, which tells each dependent
// left of every loss.
// Beside them, a scene destroyed with a material whose parameter table of N floats is animated by one controller
// shared by every entry, against one controller each: the program prints the ratio of the two (goal: at most 3)
// from the median of five interleaved repetitions of each, in processor time.
// Run from a release build:
//   build/release/Platform/host/hoststub_reference_benchmark
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "host/key_control.h"
#include "host/reference.h"
#include "host/scene.h"
#include "interleaved_repetitions.h"

namespace {

using kx::bench::median;

// A maker of one slot that ignores what it is told.
struct Link : ReferenceMaker {
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return target; }
    void SetReference(int, RefTargetHandle t) override { target = t; }
    ReferenceTarget* target = nullptr;
};

// A target of `slots` reference slots that ignores what it is told.
class Slots : public ReferenceTarget {
public:
    explicit Slots(int slots = 0) : refs_(std::size_t(slots), nullptr) {}
    int NumRefs() override { return int(refs_.size()); }
    RefTargetHandle GetReference(int i) override { return refs_[std::size_t(i)]; }
    void SetReference(int i, RefTargetHandle t) override { refs_[std::size_t(i)] = t; }

private:
    std::vector<RefTargetHandle> refs_;
};

void perLink(benchmark::State& state) {
    state.counters["per_link"] = benchmark::Counter(double(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_OneTargetManyMakers(benchmark::State& state) {
    const auto n = std::size_t(state.range(0));
    for (auto _ : state) {
        auto* shared = new Slots;
        auto* keeper = new Slots(1);
        keeper->ReplaceReference(0, shared);
        std::vector<std::unique_ptr<Link>> makers(n);
        for (auto& maker : makers) {
            maker = std::make_unique<Link>();
            maker->ReplaceReference(0, shared);
        }
        while (!makers.empty())
            makers.pop_back();
        if (shared->Dependents().size() != 1)
            state.SkipWithError("the keeper is not the one dependent left");
        keeper->DeleteThis();
    }
    perLink(state);
}
BENCHMARK(BM_OneTargetManyMakers)->Arg(1250)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_OneMakerManyTargets(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        auto* maker = new Slots(n);
        for (int i = 0; i < n; ++i)
            maker->ReplaceReference(i, new Slots);
        maker->DeleteAllRefs();
        maker->DeleteThis();
    }
    perLink(state);
}
BENCHMARK(BM_OneMakerManyTargets)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_OneTargetInManySlots(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        auto* maker = new Slots(n);
        auto* shared = new Slots;
        for (int i = 0; i < n; ++i)
            maker->ReplaceReference(i, shared);
        if (shared->Dependents().size() != 1)
            state.SkipWithError("the maker is not the target's one dependent");
        maker->DeleteThis();
    }
    perLink(state);
}
BENCHMARK(BM_OneTargetInManySlots)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

// Processor seconds of each repetition's teardowns, by sharing and size.
std::map<std::pair<bool, int>, std::vector<double>> teardownTimes;

void tableTeardown(benchmark::State& state, bool shared) {
    const int n = int(state.range(0));
    double seconds = 0.0;
    for (auto _ : state) {
        auto scene = std::make_unique<hoststub::Scene>();
        ParamBlockDesc2 desc;
        desc.paramdefs = {param_def(1, u"table", u"Table", TYPE_FLOAT, n)};
        IParamBlock2* block = scene->create_material(u"table")->AddParamBlock(std::move(desc));
        auto* one = new hoststub::LinearFloatControl;
        for (int i = 0; i < n; ++i)
            block->SetController(1, i, shared || i == 0 ? one : new hoststub::LinearFloatControl);
        const std::clock_t start = std::clock();
        scene.reset();
        const double teardown = double(std::clock() - start) / CLOCKS_PER_SEC;
        state.SetIterationTime(teardown);
        seconds += teardown;
    }
    perLink(state);
    teardownTimes[{shared, n}].push_back(seconds / double(state.iterations()));
}

void BM_TableSharingOneController(benchmark::State& state) { tableTeardown(state, true); }
void BM_TableOwnControllers(benchmark::State& state) { tableTeardown(state, false); }
BENCHMARK(BM_TableSharingOneController)->Arg(12500)->Arg(25000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableOwnControllers)->Arg(12500)->Arg(25000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!kx::bench::runWithInterleavedRepetitions(argc, argv))
        return 1;
    for (int n : {12500, 25000}) {
        const auto shared = teardownTimes.find({true, n}), own = teardownTimes.find({false, n});
        if (shared == teardownTimes.end() || own == teardownTimes.end())
            continue;
        const double s = median(shared->second), o = median(own->second);
        if (o > 0.0)
            std::printf("%d entries: shared %.4f s, own %.4f s, shared / own %.2f (goal: at most 3)\n", n, s, o, s / o);
    }
    return 0;
}
