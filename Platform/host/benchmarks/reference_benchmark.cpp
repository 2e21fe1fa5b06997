// Making and letting go of references in the host stand-in, in the shapes where a list search per link would make
// the whole quadratic: a target shared by many makers, a maker holding many targets, a maker holding one target in
// many slots. The links are let go newest first, so a search from the oldest end crosses every other link each time.
// The time per link should stay about flat as the count grows, but for the shared target, which tells each dependent
// left of every loss.
// Run from a release build:
//   build/release/Platform/host/hoststub_reference_benchmark
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "host/reference.h"

namespace {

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

}  // namespace

BENCHMARK_MAIN();
