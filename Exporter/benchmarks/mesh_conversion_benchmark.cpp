// Time of converting a host mesh into a render node beside the time of the pass chain on that node. The mesh is
// a height field of N triangles (N = 1,000,000 and a quarter of it) with render normals and two texture channels;
// its material asks for normals, two texture sets and tangent frames, so the conversion gathers corner records,
// welds them, lays them out and computes the frames. Each run prints the conversion and chain processor times and
// their ratio (the repetition of median ratio), and the growth of both from the quarter to the full size (each
// time's median). Beside it, the conversion of a flat fan of N triangles around one vertex (its rim vertices closer
// together than any grid cell is wide) against a flat strip of as many (N = 100,000 and 400,000), printing the
// ratio of the two and the growth of each. Beside them, the conversion of a one-place crowd: M vertices at one
// position, each with a normal of its own or texture coordinates of their own (M = 70,000 and 140,000), printing the
// growth of each (goal: at most 2.5x). The program runs with the host program's heap settings (it restarts itself
// with them). Build in release to measure.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <map>
#include <utility>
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

using kx::bench::median;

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

enum Shape { strip, fan };
const char* const shapeNames[] = {"strip", "fan"};

// A flat mesh of `triangles` triangles in one smoothing group, its two texture channels the plan view: a strip of
// squares along x, or a fan around the origin whose rim is the unit circle.
Mesh flatMesh(Shape shape, int triangles) {
    Mesh mesh;
    std::vector<Point3> points;
    std::vector<std::array<DWORD, 3>> faces;
    if (shape == strip) {
        const int columns = triangles / 2;
        for (int i = 0; i <= columns; ++i) {
            points.push_back(Point3(float(i) / 100.0f, 0.0f, 0.0f));
            points.push_back(Point3(float(i) / 100.0f, 0.01f, 0.0f));
        }
        for (int i = 0; i < columns; ++i) {
            const DWORD a = 2 * i, b = a + 1, c = a + 2, d = a + 3;
            faces.push_back({a, c, d});
            faces.push_back({a, d, b});
        }
    } else {
        points.push_back(Point3(0.0f, 0.0f, 0.0f));
        for (int i = 0; i < triangles; ++i) {
            const double angle = 6.283185307179586 * double(i) / double(triangles);
            points.push_back(Point3(float(std::cos(angle)), float(std::sin(angle)), 0.0f));
        }
        for (int i = 0; i < triangles; ++i)
            faces.push_back({0, DWORD(1 + i), DWORD(1 + (i + 1) % triangles)});
    }
    mesh.setNumVerts(int(points.size()));
    mesh.setNumMaps(3);
    for (int channel : {1, 2}) {
        MeshMap& map = mesh.Map(channel);
        map.setNumVerts(int(points.size()));
        map.setNumFaces(int(faces.size()));
        for (std::size_t v = 0; v < points.size(); ++v)
            map.tv[v] = UVVert(points[v].x, points[v].y, 0.0f);
        for (std::size_t f = 0; f < faces.size(); ++f)
            map.tf[f].setTVerts(faces[f][0], faces[f][1], faces[f][2]);
    }
    for (std::size_t v = 0; v < points.size(); ++v)
        mesh.verts[v] = points[v];
    mesh.setNumFaces(int(faces.size()));
    for (std::size_t f = 0; f < faces.size(); ++f) {
        mesh.faces[f].setVerts(faces[f][0], faces[f][1], faces[f][2]);
        mesh.faces[f].setSmGroup(1);
    }
    return mesh;
}

enum Crowd { ownNormals, ownTexCoords };
const char* const crowdNames[] = {"normals", "texture coordinates"};

// `count` vertices at one position, face i joining vertices i, i + 1 and i + 2, in one smoothing group; each vertex
// with a render normal of its own, or with one normal for all and texture coordinates of its own in both channels.
Mesh onePlaceCrowd(Crowd crowd, int count) {
    Mesh mesh;
    mesh.setNumVerts(count);
    mesh.setNumFaces(count);
    mesh.setNumMaps(3);
    std::vector<RVertex> normals(std::size_t(count), RVertex{});
    for (int i = 0; i < count; ++i) {
        mesh.verts[i] = Point3(1.0f, 2.0f, 3.0f);
        mesh.faces[i].setVerts(DWORD(i), DWORD((i + 1) % count), DWORD((i + 2) % count));
        mesh.faces[i].setSmGroup(1);
        const double angle = crowd == ownNormals ? 1e-3 * i : 0.0;
        normals[i].rFlags = 1 | SPECIFIED_NORMAL;
        normals[i].rn.normal = Point3(float(std::cos(angle)), float(std::sin(angle)), 0.0f);
        normals[i].rn.smGroup = 1;
    }
    mesh.setRenderNormals(std::move(normals));
    for (int channel : {1, 2}) {
        MeshMap& map = mesh.Map(channel);
        map.setNumVerts(count);
        map.setNumFaces(count);
        for (int i = 0; i < count; ++i) {
            const float u = crowd == ownTexCoords ? float(i) / float(count) : 0.5f;
            map.tv[i] = UVVert(u, 1.0f - u, 0.0f);
            map.tf[i].setTVerts(DWORD(i), DWORD((i + 1) % count), DWORD((i + 2) % count));
        }
    }
    return mesh;
}

// A mesh on a node of its own with one material, smoothed, as the exporter converts it.
class SmoothedMeshNode {
public:
    explicit SmoothedMeshNode(Mesh mesh) : object_(std::move(mesh)) {
        // Built before the runs, as a host has them for a mesh it shows: else only the first run of each repetition
        // would build them, and more runs share that build on the smaller mesh than on the larger.
        object_.GetMesh().buildRenderNormals();
        node_ = scene_.create_node(u"mesh");
        node_->SetObjectRef(&object_);
        node_->SetMtl(&material_);
        params_.smooth = true;
        UserSettings::instance().setSmoothNormals(1);
    }

    // Converts the mesh into `root`, a fresh model, adding the conversion's processor time and page faults alone to
    // `seconds` and `faults`; the render nodes made.
    RenderNodeList convert(model::RootNode& root, double& seconds, double& faults) {
        auto top = model::ClassRegistry::instance().create<model::TransformNode>();
        root.setTransformRoot(model::Ref<model::Node>(top.get()));
        NormalSmoother smoother;
        BonesRegistry bones;
        GeometryExport context{root, smoother, bones, materials_};
        SmoothingLists smoothing;
        RenderNodeList nodes;
        const double faultsBefore = pageFaults();
        const double start = cpuSeconds();
        exportRenderNode(context, model::Ref<model::Node>(top.get()), node_, &material_, 1, 0, object_.GetMesh(),
                         params_, 0, smoothing, nodes, SkinBox{});
        seconds += cpuSeconds() - start;
        faults += pageFaults() - faultsBefore;
        return nodes;
    }

private:
    hoststub::Scene scene_;
    TriObject object_;
    Mtl material_;
    INode* node_ = nullptr;
    OneMaterial materials_;
    NodeParams params_;
};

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
    SmoothedMeshNode ground(heightField(cells));

    double conversion = 0.0, chain = 0.0, faults = 0.0;
    for (auto _ : state) {
        model::RootNode root;
        const RenderNodeList nodes = ground.convert(root, conversion, faults);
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

// Conversion times of every repetition, by shape and size.
std::map<std::pair<int, int>, std::vector<double>> flatTimes;

// Converts the mesh on every run, adding the conversion's processor time per run to `times`.
void timeConversion(benchmark::State& state, Mesh mesh, std::vector<double>& times) {
    SmoothedMeshNode node(std::move(mesh));
    double conversion = 0.0, faults = 0.0;
    for (auto _ : state) {
        model::RootNode root;
        if (node.convert(root, conversion, faults).size() != 1) {
            state.SkipWithError("the mesh was not converted");
            break;
        }
    }
    state.counters["conversion_s"] = conversion / double(state.iterations());
    times.push_back(conversion / double(state.iterations()));
}

void BM_ConvertFlatMesh(benchmark::State& state) {
    const Shape shape = Shape(state.range(0));
    const int triangles = int(state.range(1));
    state.SetLabel(shapeNames[shape]);
    timeConversion(state, flatMesh(shape, triangles), flatTimes[{shape, triangles}]);
}
BENCHMARK(BM_ConvertFlatMesh)
    ->ArgNames({"shape", "triangles"})
    ->ArgsProduct({{strip, fan}, {100'000, 400'000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Conversion times of every repetition, by crowd and size.
std::map<std::pair<int, int>, std::vector<double>> crowdTimes;

void BM_ConvertOnePlaceCrowd(benchmark::State& state) {
    const Crowd crowd = Crowd(state.range(0));
    const int vertices = int(state.range(1));
    state.SetLabel(crowdNames[crowd]);
    timeConversion(state, onePlaceCrowd(crowd, vertices), crowdTimes[{crowd, vertices}]);
}
BENCHMARK(BM_ConvertOnePlaceCrowd)
    ->ArgNames({"crowd", "vertices"})
    ->ArgsProduct({{ownNormals, ownTexCoords}, {70'000, 140'000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The heap the code has in the host program: first-touch page faults of fresh memory otherwise outweigh the
    // work on a large mesh.
    uvkhost::restart_with_heap_tunables(argv);
    if (!kx::bench::runWithInterleavedRepetitions(argc, argv))
        return 1;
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
    const auto flat = [](Shape shape, int triangles) {
        const auto found = flatTimes.find({shape, triangles});
        return found == flatTimes.end() ? 0.0 : median(found->second);
    };
    for (int triangles : {100'000, 400'000})
        if (flat(fan, triangles) > 0.0 && flat(strip, triangles) > 0.0)
            std::printf("%d flat triangles: fan %.3f s, strip %.3f s, fan / strip %.2f (goal: at most 3)\n", triangles,
                        flat(fan, triangles), flat(strip, triangles), flat(fan, triangles) / flat(strip, triangles));
    for (Shape shape : {strip, fan})
        if (flat(shape, 100'000) > 0.0 && flat(shape, 400'000) > 0.0)
            std::printf("%s growth from 100,000 to 400,000 triangles: %.2fx (goal: at most 4.5x)\n",
                        shapeNames[shape], flat(shape, 400'000) / flat(shape, 100'000));
    for (Crowd crowd : {ownNormals, ownTexCoords}) {
        const auto small = crowdTimes.find({crowd, 70'000}), large = crowdTimes.find({crowd, 140'000});
        if (small != crowdTimes.end() && large != crowdTimes.end())
            std::printf("one-place crowd with %s of their own, 140000 against 70000 vertices: %.3f s against %.3f s, "
                        "%.2fx (goal: at most 2.5x)\n",
                        crowdNames[crowd], median(large->second), median(small->second),
                        median(large->second) / median(small->second));
    }
    return 0;
}
