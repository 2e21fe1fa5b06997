// Time of converting a host mesh into a render node beside the time of the pass chain on that node. The mesh is
// a height field of N triangles (N = 1,000,000 and a quarter of it) with render normals and two texture channels;
// its material asks for normals, two texture sets and tangent frames, so the conversion gathers corner records,
// welds them, lays them out and computes the frames. Each run prints the conversion and chain processor times and
// their ratio (the repetition of median ratio), and the growth of both from the quarter to the full size (each
// time's median). The program runs with the host program's heap settings (it restarts itself with them).
// Build in release to measure.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <map>
#include <vector>

#include "class_registry.h"
#include "heap_tunables.h"
#include "interleaved_repetitions.h"
#include "host/scene.h"
#include "host/tri_object.h"
#include "meshes/render_node_export.h"
#include "settings/user_settings.h"
#include "utils/pass_chain.h"

namespace {

// Processor time, so that other work on the machine does not enter the ratios.
double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// First touches of fresh memory so far: on a large mesh they cost as much as the conversion's own work.
double pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt);
}

// One model material for every host material, as the keeper would make it for a normal-mapped surface.
class OneMaterial : public MeshMaterials {
public:
    OneMaterial() : material_(new model::PropertiesSet) {
        model::VertexFormat& format = material_->vertexFormat;
        format[model::Position0] = 4;
        format[model::Normal0] = 3;
        format[model::Tangent0] = 3;
        format[model::Binormal0] = 3;
        format[model::TexCoord0] = 2;
        format[model::TexCoord0 + 1] = 2;
        material_->setName("ground");
        material_->textures[0].name = "ground.dds";
        material_->textures[1].name = "ground_normal.dds";
        material_->textureChannels[0] = 0;
        material_->textureChannels[1] = 1;
    }
    model::MaterialPtr getMaterial(Mtl*, std::uint32_t, const char*, INode*) override {
        return model::MaterialPtr(material_.get());
    }
    void getTextureChannels(const model::BaseMaterial*, kx::vector<std::uint32_t>& out) override { out = {1, 2}; }

private:
    kx::Ptr<model::PropertiesSet> material_;
};

// A height field of cells x cells squares, two triangles each, in one smoothing group, with two texture channels.
Mesh heightField(int cells) {
    Mesh mesh;
    const int side = cells + 1;
    mesh.setNumVerts(side * side);
    mesh.setNumMaps(3);
    MeshMap& first = mesh.Map(1);
    MeshMap& second = mesh.Map(2);
    first.setNumVerts(side * side);
    second.setNumVerts(side * side);
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            const float x = float(i) / float(cells), y = float(j) / float(cells);
            mesh.verts[j * side + i] = Point3(x, y, 0.1f * std::sin(6.0f * x) * std::cos(5.0f * y));
            first.tv[j * side + i] = UVVert(x, y, 0.0f);
            second.tv[j * side + i] = UVVert(4.0f * x, 4.0f * y, 0.0f);
        }
    }
    mesh.setNumFaces(2 * cells * cells);
    first.setNumFaces(mesh.getNumFaces());
    second.setNumFaces(mesh.getNumFaces());
    int f = 0;
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const DWORD a = j * side + i, b = a + 1, c = a + side + 1, d = a + side;
            for (const auto& [p, q, r] : {std::array<DWORD, 3>{a, b, c}, std::array<DWORD, 3>{a, c, d}}) {
                mesh.faces[f].setVerts(p, q, r);
                mesh.faces[f].setSmGroup(1);
                first.tf[f].setTVerts(p, q, r);
                second.tf[f].setTVerts(p, q, r);
                ++f;
            }
        }
    }
    return mesh;
}

struct Timings {
    double conversion = 0.0;
    double chain = 0.0;
};
// Every repetition's per-iteration times, by size.
std::map<int, std::vector<Timings>> timingsByTriangles;

// The repetition of median conversion / chain ratio: other work on the machine slows runs unevenly.
Timings median(std::vector<Timings> runs) {
    const auto ratio = [](const Timings& t) { return t.conversion / t.chain; };
    std::sort(runs.begin(), runs.end(), [&](const Timings& a, const Timings& b) { return ratio(a) < ratio(b); });
    return runs[runs.size() / 2];
}

double medianOf(const std::vector<Timings>& runs, double Timings::*time) {
    std::vector<double> values;
    for (const Timings& run : runs)
        values.push_back(run.*time);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_ConvertThenPassChain(benchmark::State& state) {
    const int triangles = int(state.range(0));
    const int cells = int(std::lround(std::sqrt(triangles / 2.0)));
    hoststub::Scene scene;
    TriObject object(heightField(cells));
    // Built before the runs, as a host has them for a mesh it shows: else only the first run of each repetition
    // would build them, and more runs share that build on the smaller mesh than on the larger.
    object.GetMesh().buildRenderNormals();
    Mtl hostMaterial;
    INode* node = scene.create_node(u"ground");
    node->SetObjectRef(&object);
    node->SetMtl(&hostMaterial);
    OneMaterial materials;
    NodeParams params;
    params.smooth = true;
    UserSettings::instance().setSmoothNormals(1);

    double conversion = 0.0, chain = 0.0, faults = 0.0;
    for (auto _ : state) {
        model::RootNode root;
        auto top = model::ClassRegistry::instance().create<model::TransformNode>();
        root.setTransformRoot(model::Ref<model::Node>(top.get()));
        NormalSmoother smoother;
        BonesRegistry bones;
        GeometryExport context{root, smoother, bones, materials};
        SmoothingLists smoothing;
        RenderNodeList nodes;

        const double faultsBefore = pageFaults();
        const double start = cpuSeconds();
        exportRenderNode(context, model::Ref<model::Node>(top.get()), node, &hostMaterial, 1, 0, object.GetMesh(),
                         params, 0, smoothing, nodes, SkinBox{});
        conversion += cpuSeconds() - start;
        faults += pageFaults() - faultsBefore;
        if (nodes.size() != 1) {
            state.SkipWithError("the mesh was not converted");
            break;
        }
        root.addRenderNode(nodes.front());
        const double chainStart = cpuSeconds();
        model::runPassChain(&root, model::PassChainSettings());
        chain += cpuSeconds() - chainStart;
    }
    const double runs = double(state.iterations());
    state.counters["conversion_s"] = conversion / runs;
    state.counters["conversion_page_faults"] = faults / runs;
    state.counters["pass_chain_s"] = chain / runs;
    state.counters["conversion_per_chain"] = conversion / chain;
    timingsByTriangles[triangles].push_back({conversion / runs, chain / runs});
}
BENCHMARK(BM_ConvertThenPassChain)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The heap the code has in the host program: first-touch page faults of fresh memory otherwise outweigh the
    // work on a large mesh.
    uvkhost::restart_with_heap_tunables(argv);
    std::vector<char*> args = kx::bench::withInterleavedRepetitions(argc, argv);
    argc = int(args.size());
    benchmark::Initialize(&argc, args.data());
    if (benchmark::ReportUnrecognizedArguments(argc, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Growth compares each time's own median: the repetition of median ratio is no size's median time.
    std::map<int, Timings> medianTimes;
    for (const auto& [triangles, runs] : timingsByTriangles) {
        const Timings t = median(runs);
        std::printf("%d triangles (median of %zu): conversion %.3f s, pass chain %.3f s, conversion / chain %.2f "
                    "(goal: at most 1.5)\n",
                    triangles, runs.size(), t.conversion, t.chain, t.conversion / t.chain);
        medianTimes[triangles] = {medianOf(runs, &Timings::conversion), medianOf(runs, &Timings::chain)};
    }
    const auto quarter = medianTimes.find(250'000), full = medianTimes.find(1'000'000);
    if (quarter != medianTimes.end() && full != medianTimes.end())
        std::printf("growth from a quarter to the full size: conversion %.2fx, pass chain %.2fx (goal: at most 4.5x)\n",
                    full->second.conversion / quarter->second.conversion, full->second.chain / quarter->second.chain);
    return 0;
}
