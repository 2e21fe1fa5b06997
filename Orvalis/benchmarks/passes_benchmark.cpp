// Timings of the optimisation passes and the writer on synthetic models:
//  - mesh: one render node of N triangles, every triangle with its own three vertices (position, normal,
//    one texture set), so welding has work; N = 1,000,000 and a quarter of it;
//  - scene: M render nodes of 100 triangles, each under its own transform, sharing 20 materials; M = 10,000
//    and a quarter of it.
// Each chain benchmark reports every step's time and the write time as counters (seconds per iteration).
// The baseline is bare meshoptimizer de-duplication of the mesh's vertex data. The write of the chained mesh
// is measured beside allocating and copying the same number of bytes, and the write of a model of 2,000 and
// 8,000 distinct materials shows how the string table grows. Crowded geometry has its own cases: the weld of a
// million-vertex surface with 15,600 vertices crowded about one point, beside the same vertices spread over it, the
// weld of a fan to 25,000 points on a sphere of radius 1e-6, beside the same fan on a sphere of radius 1, and the
// clean-up of 180,000 and 720,000 tiny triangles among as many sound ones. After the runs the growth from the
// smaller to the larger size is printed for the baseline, the weld and de-duplication, each chain with its write
// and the tiny-triangle clean-up, the crowded weld against the spread one and the tiny fan against the unit one,
// from the median processor time of an iteration. A model file of 100 MB is put on disk by the replacing write (a
// temporary file flushed to disk, then renamed) beside the same bytes written to a new file without a flush, and the
// ratio of their median wall times is printed: the price of keeping the earlier file through a failure or a power
// loss. The program runs with the host program's heap settings (it restarts itself with them). Build in release to
// measure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <meshoptimizer.h>

#include "class_registry.h"
#include "file_replace.h"
#include "heap_tunables.h"
#include "io/10/class_writer10.h"
#include "mesh_functions.h"
#include "nodes/root_node.h"
#include "nodes/transform_node.h"
#include "utils/pass_chain.h"
#include "utils/vertex_remap.h"
#include "utils/vertex_welding.h"
#include "kxvfs/vfs.h"
#include "win32/testing/files.h"

namespace {

using Clock = std::chrono::steady_clock;

// Grid point (i, j) of a height field: every triangle touching it repeats the same eight floats.
void gridVertex(int i, int j, int n, float* out) {
    const float x = float(i) / float(n), y = float(j) / float(n);
    const float h = 0.1f * std::sin(6.0f * x) * std::cos(5.0f * y);
    out[0] = x;
    out[1] = h;
    out[2] = y;
    const float nx = -0.6f * std::cos(6.0f * x) * std::cos(5.0f * y), nz = 0.5f * std::sin(6.0f * x) * std::sin(5.0f * y);
    const float length = std::sqrt(nx * nx + 1.0f + nz * nz);
    out[3] = nx / length;
    out[4] = 1.0f / length;
    out[5] = nz / length;
    out[6] = x;
    out[7] = y;
}

// Unwelded triangles of a grid of cells x rows cells, two per cell.
void gridTriangles(int cells, int rows, kx::vector<float>& vertices, kx::vector<std::uint32_t>& indices) {
    const int corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    vertices.resize(std::size_t(cells) * rows * 6 * 8);
    indices.resize(std::size_t(cells) * rows * 6);
    float* v = vertices.data();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cells; ++c) {
            for (const auto& corner : corners) {
                gridVertex(c + corner[0], r + corner[1], cells, v);
                v += 8;
            }
        }
    }
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices.data()[i] = std::uint32_t(i);
}

model::VertexFormat meshFormat() {
    model::VertexFormat format;
    format[model::Position0] = 3;
    format[model::Normal0] = 3;
    format[model::TexCoord0] = 2;
    return format;
}

kx::Ptr<model::PropertiesSet> makeMaterial(int i) {
    kx::Ptr<model::PropertiesSet> material(new model::PropertiesSet);
    material->setName(("material" + std::to_string(i)).c_str());
    material->vertexFormat = meshFormat();
    // A texture on the UV set keeps that set through the texture-channel pass.
    material->textures[0].name = "diffuse" + std::to_string(i) + ".dds";
    material->textureChannels[0] = 0;
    return material;
}

model::Ref<model::RootNode> makeModel(model::Ref<model::Node>& top) {
    auto& registry = model::ClassRegistry::instance();
    auto root = registry.create<model::RootNode>();
    top = registry.create<model::Node>();
    top->setName("top");
    root->setTransformRoot(top);
    return root;
}

void addMesh(model::RootNode& root, const model::Ref<model::Node>& control, const kx::Ptr<model::PropertiesSet>& material,
             int cells, int rows) {
    kx::vector<float> vertices;
    kx::vector<std::uint32_t> indices;
    gridTriangles(cells, rows, vertices, indices);
    auto node = model::ClassRegistry::instance().create<model::RenderNode>();
    node->setMaterial(material);
    node->vertices = model::Vertices(vertices, indices.size(), meshFormat());
    node->indexData = model::Indices(model::PrimitiveKind::Triangles, indices);
    node->parts[0].controlNode = control;
    root.addRenderNode(node);
}

// A mesh of about `triangles` triangles (two per grid cell).
model::Ref<model::RootNode> makeMeshModel(std::int64_t triangles, model::Ref<model::Node>& top) {
    auto root = makeModel(top);
    const int cells = int(std::lround(std::sqrt(double(triangles) / 2.0)));
    addMesh(*root, top, makeMaterial(0), cells, int(triangles / 2 / cells));
    return root;
}

model::Ref<model::RootNode> makeSceneModel(std::int64_t nodes, model::Ref<model::Node>& top) {
    auto root = makeModel(top);
    kx::vector<kx::Ptr<model::PropertiesSet>> materials;
    for (int i = 0; i < 20; ++i)
        materials.push_back(makeMaterial(i));
    auto& registry = model::ClassRegistry::instance();
    for (std::int64_t i = 0; i < nodes; ++i) {
        auto transform = registry.create<model::TransformNode>(
            osg::Matrixd::translate(double(i % 100) * 2.0, 0.0, double(i / 100) * 2.0));
        top->insert(transform, nullptr);
        addMesh(*root, transform, materials[std::size_t(i % 20)], 10, 5);
    }
    return root;
}

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// Processor seconds of every iteration, by benchmark and size, for the growth printed at the end.
std::map<std::string, std::map<std::int64_t, std::vector<double>>> cpuTimes;

// The mesh model as the whole chain leaves it, ready to be written.
model::Ref<model::RootNode> makeChainedMesh(std::int64_t triangles, model::Ref<model::Node>& top) {
    auto root = makeMeshModel(triangles, top);
    model::PassChainSettings settings;
    kx::vector<std::string> errors;
    for (const auto& step : model::passChainSteps())
        step.run(root.get(), settings, errors);
    return root;
}

kx::vector<std::uint8_t> writeModel(const model::RootNode& root) {
    model::ClassWriter10 writer;
    kx::vector<std::uint8_t> bytes;
    writer.write(&root, bytes);
    return bytes;
}

template <class Make>
void runChain(benchmark::State& state, Make make, const char* name) {
    const auto& steps = model::passChainSteps();
    kx::vector<double> totals(steps.size() + 1, 0.0);
    for (auto _ : state) {
        state.PauseTiming();
        model::Ref<model::Node> top;
        model::Ref<model::RootNode> root = make(state.range(0), top);
        state.ResumeTiming();
        model::PassChainSettings settings;
        kx::vector<std::string> errors;
        const double cpuStart = cpuSeconds();
        for (std::size_t s = 0; s < steps.size(); ++s) {
            const auto start = Clock::now();
            steps[s].run(root.get(), settings, errors);
            totals[s] += seconds(start);
        }
        const auto start = Clock::now();
        const kx::vector<std::uint8_t> bytes = writeModel(*root);
        totals[steps.size()] += seconds(start);
        cpuTimes[name][state.range(0)].push_back(cpuSeconds() - cpuStart);
        benchmark::DoNotOptimize(bytes.data());
        state.PauseTiming();
        root.reset();
        top.reset();
        state.ResumeTiming();
    }
    for (std::size_t s = 0; s < steps.size(); ++s)
        state.counters[steps[s].name] = benchmark::Counter(totals[s], benchmark::Counter::kAvgIterations);
    state.counters["write"] = benchmark::Counter(totals[steps.size()], benchmark::Counter::kAvgIterations);
}

void BM_MeshChain(benchmark::State& state) { runChain(state, makeMeshModel, "mesh chain and write"); }
void BM_SceneChain(benchmark::State& state) { runChain(state, makeSceneModel, "scene chain and write"); }


// Welding and de-duplication of the mesh alone, as the chain runs them.
void BM_MeshWeldAndDeduplicate(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        model::Ref<model::Node> top;
        auto root = makeMeshModel(state.range(0), top);
        state.ResumeTiming();
        const double cpuStart = cpuSeconds();
        model::weldVertices(root.get(), 1e-5f);
        model::removeDuplicateVertices(root.get());
        cpuTimes["weld and de-duplicate"][state.range(0)].push_back(cpuSeconds() - cpuStart);
        state.PauseTiming();
        root.reset();
        top.reset();
        state.ResumeTiming();
    }
}

// The same vertex data through the library alone.
void BM_MeshoptBaseline(benchmark::State& state) {
    const std::int64_t triangles = state.range(0);
    const int cells = int(std::lround(std::sqrt(double(triangles) / 2.0)));
    kx::vector<float> vertices;
    kx::vector<std::uint32_t> indices;
    gridTriangles(cells, int(triangles / 2 / cells), vertices, indices);
    const std::size_t count = indices.size();
    for (auto _ : state) {
        const double cpuStart = cpuSeconds();
        kx::vector<std::uint32_t> remap(count);
        const std::size_t unique = meshopt_generateVertexRemap(remap.data(), indices.data(), count, vertices.data(),
                                                               count, 32);
        kx::vector<float> out(unique * 8);
        meshopt_remapVertexBuffer(out.data(), vertices.data(), count, 32, remap.data());
        benchmark::DoNotOptimize(out.data());
        cpuTimes["library baseline"][state.range(0)].push_back(cpuSeconds() - cpuStart);
    }
}

// Writing the chained mesh alone, each time into a fresh vector as a save does.
void BM_MeshWrite(benchmark::State& state) {
    model::Ref<model::Node> top;
    auto root = makeChainedMesh(state.range(0), top);
    std::size_t size = 0;
    for (auto _ : state) {
        const kx::vector<std::uint8_t> bytes = writeModel(*root);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = double(size);
}

// What the write can at best cost: a fresh vector of the file's size filled by one copy of its bytes.
void BM_MeshAllocCopyBaseline(benchmark::State& state) {
    model::Ref<model::Node> top;
    auto root = makeChainedMesh(state.range(0), top);
    const kx::vector<std::uint8_t> file = writeModel(*root);
    for (auto _ : state) {
        const kx::vector<std::uint8_t> copy(file.begin(), file.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["bytes"] = double(file.size());
}

// A model of many distinct materials, one small mesh each: the string table's share of the write.
void BM_MaterialsWrite(benchmark::State& state) {
    model::Ref<model::Node> top;
    auto root = makeModel(top);
    for (std::int64_t i = 0; i < state.range(0); ++i)
        addMesh(*root, top, makeMaterial(int(i)), 1, 1);
    for (auto _ : state) {
        const kx::vector<std::uint8_t> bytes = writeModel(*root);
        benchmark::DoNotOptimize(bytes.data());
    }
}

// Welds the mesh of every triangle's own vertices (position, normal, texture set) once an iteration, its processor
// time kept under `name`.
void timeWeld(benchmark::State& state, const kx::vector<float>& data, float tolerance, const char* name) {
    const std::size_t count = data.size() / 8;
    kx::vector<std::uint32_t> indices(count - count % 3);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices.data()[i] = std::uint32_t(i);
    for (auto _ : state) {
        state.PauseTiming();
        model::Vertices vertices(data, count, meshFormat());
        model::Indices list(model::PrimitiveKind::Triangles, indices);
        state.ResumeTiming();
        const double cpuStart = cpuSeconds();
        benchmark::DoNotOptimize(model::weldMesh(vertices, list, tolerance));
        cpuTimes[name][0].push_back(cpuSeconds() - cpuStart);
    }
}

// A square of 1,000 by 1,000 vertices (position, normal, texture set), every other one raised by 0.01, with 15,600
// more vertices: crowded within the tolerance about one point (argument 1), or scattered over the square (argument
// 0). The crowd sits on a corner of the cells the weld's grid gives a surface of this many points, so it spreads
// over eight of them.
void BM_WeldCrowd(benchmark::State& state) {
    const bool crowded = state.range(0) != 0;
    const int side = 1000, crowd = 15'600;
    const float tolerance = 1e-5f;
    const std::size_t count = std::size_t(side) * side + crowd;
    kx::vector<float> data;
    data.reserve(count * 8);
    const auto add = [&](float x, float y, float z, float u, float v) {
        data.insert(data.end(), {x, y, z, 0, 1, 0, u, v});
    };
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            add(float(i) / float(side - 1), 0.01f * float((i + j) % 2), float(j) / float(side - 1),
                float(i) / float(side - 1), float(j) / float(side - 1));
    const double cell = 1.0 / std::sqrt(double(count));
    const auto corner = [&](double near) { return float(std::round(near / cell) * cell); };
    std::mt19937 random(1);
    std::uniform_real_distribution<float> jitter(-0.4f * tolerance, 0.4f * tolerance), anywhere(0.0f, 1.0f);
    for (int i = 0; i < crowd; ++i) {
        if (crowded)
            add(corner(0.5) + jitter(random), corner(0.005) + jitter(random), corner(0.5) + jitter(random),
                0.5f + jitter(random), 0.5f + jitter(random));
        else
            add(anywhere(random), 0.01f * anywhere(random), anywhere(random), anywhere(random), anywhere(random));
    }
    timeWeld(state, data, tolerance, crowded ? "weld, crowded" : "weld, spread");
}

// A smoothed fan, as unwelded triangles (position, normal, texture set), from the centre of a sphere of radius 1e-6
// (argument 1) or 1 (argument 0) to 25,000 points spread over it, each with its direction as its normal. On the small
// sphere every position is within the tolerance of every other, and only the normals and texture coordinates
// tell the vertices apart.
void BM_WeldFan(benchmark::State& state) {
    const bool tiny = state.range(0) != 0;
    const int points = 25'000;
    const float radius = tiny ? 1e-6f : 1.0f;
    kx::vector<float> data;
    data.reserve(std::size_t(points) * 3 * 8);
    const auto rim = [&](int i) {
        // Points of a spiral from pole to pole, each turn a golden angle on from the last.
        const double z = 1.0 - (2.0 * i + 1.0) / points, ring = std::sqrt(1.0 - z * z), angle = 2.39996323 * i;
        const float d[3] = {float(ring * std::cos(angle)), float(ring * std::sin(angle)), float(z)};
        data.insert(data.end(), {radius * d[0], radius * d[1], radius * d[2], d[0], d[1], d[2],
                                 float(i) / float(points), 1.0f});
    };
    for (int i = 0; i < points; ++i) {
        data.insert(data.end(), {0, 0, 0, 0, 0, 1, 0.5f, 0});
        rim(i);
        rim((i + 1) % points);
    }
    timeWeld(state, data, 1e-5f, tiny ? "weld, fan on a tiny sphere" : "weld, fan on a unit sphere");
}

// A triangle list where every other triangle is tiny: its corners agree within the clean-up's 1e-4 on every axis.
void BM_TinyTriangles(benchmark::State& state) {
    const std::int64_t tiny = state.range(0);
    kx::vector<float> positions;
    positions.reserve(std::size_t(tiny) * 2 * 9);
    for (std::int64_t t = 0; t < tiny; ++t) {
        const float x = float(t % 1000), z = float(t / 1000);
        positions.insert(positions.end(), {x, 0, z, x + 1, 0, z, x, 0, z + 1});
        positions.insert(positions.end(), {x, 1, z, x + 2e-5f, 1, z, x, 1, z + 2e-5f});
    }
    model::VertexFormat format;
    format[model::Position0] = 3;
    const model::Vertices vertices(positions, positions.size() / 3, format);
    kx::vector<std::uint32_t> indices(positions.size() / 3);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices.data()[i] = std::uint32_t(i);
    for (auto _ : state) {
        state.PauseTiming();
        model::Indices list(model::PrimitiveKind::Triangles, indices);
        state.ResumeTiming();
        const double cpuStart = cpuSeconds();
        benchmark::DoNotOptimize(model::removeDegenerateTriangles(list, vertices));
        cpuTimes["tiny-triangle clean-up"][tiny].push_back(cpuSeconds() - cpuStart);
    }
}

// Wall seconds of each write, plain (0) and replacing (1).
std::vector<double> fileWriteTimes[2];

void BM_ModelFileWrite(benchmark::State& state) {
    const bool replacing = state.range(0) == 1;
    const win32stub::testing::TempDrive drive('W');
    std::vector<std::uint8_t> bytes(std::size_t{100} << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
    const std::string path = drive.path("model.uvk");
    for (auto _ : state) {
        // A plain write makes a new file: writing over one, some file systems flush it at the close.
        if (!replacing)
            std::filesystem::remove(drive.posix("model.uvk"));
        const Clock::time_point start = Clock::now();
        const bool written = replacing ? model::writeFileReplacing(path.c_str(), bytes.data(), bytes.size(), false)
                                       : kxvfs::write_file(path, bytes.data(), bytes.size(), false);
        fileWriteTimes[replacing].push_back(seconds(start));
        if (!written)
            state.SkipWithError("the write failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

}  // namespace

BENCHMARK(BM_MeshoptBaseline)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshWeldAndDeduplicate)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MeshChain)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SceneChain)->Arg(2'500)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MeshWrite)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshAllocCopyBaseline)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaterialsWrite)->Arg(2'000)->Arg(8'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeldCrowd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WeldFan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TinyTriangles)->Arg(180'000)->Arg(720'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ModelFileWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

int main(int argc, char** argv) {
    // The heap the code has in the host program: first-touch page faults of fresh memory otherwise outweigh the
    // work on a large mesh.
    uvkhost::restart_with_heap_tunables(argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto median = [](std::vector<double> times) {
        std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(times.size() / 2), times.end());
        return times[times.size() / 2];
    };
    for (const auto& [name, bySize] : cpuTimes) {
        if (bySize.size() != 2)
            continue;
        const auto& [small, smallTimes] = *bySize.begin();
        const auto& [large, largeTimes] = *bySize.rbegin();
        std::printf("%s, %lld to %lld (processor time, medians of %zu and %zu): %.2fx\n", name.c_str(),
                    static_cast<long long>(small), static_cast<long long>(large), smallTimes.size(),
                    largeTimes.size(), median(largeTimes) / median(smallTimes));
    }
    const auto compare = [&](const char* what, const char* name, const char* twin, const char* goal) {
        if (!cpuTimes.count(name) || !cpuTimes.count(twin))
            return;
        const std::vector<double>& times = cpuTimes[name][0];
        const std::vector<double>& twinTimes = cpuTimes[twin][0];
        std::printf("%s (processor time, medians of %zu and %zu): %.2fx%s\n", what, times.size(), twinTimes.size(),
                    median(times) / median(twinTimes), goal);
    };
    compare("weld, a crowd of near vertices against the same vertices spread", "weld, crowded", "weld, spread", "");
    compare("weld, a fan on a sphere of radius 1e-6 against one of radius 1", "weld, fan on a tiny sphere",
            "weld, fan on a unit sphere", " (goal: at most 3x)");
    if (!fileWriteTimes[0].empty() && !fileWriteTimes[1].empty()) {
        const double plain = median(fileWriteTimes[0]), replacing = median(fileWriteTimes[1]);
        std::printf("model file of 100 MB, the replacing write with its flush against a plain write without one (wall "
                    "time, medians of %zu and %zu): %.0f ms against %.0f ms, %.2fx\n",
                    fileWriteTimes[1].size(), fileWriteTimes[0].size(), replacing * 1e3, plain * 1e3,
                    replacing / plain);
    }
    return 0;
}
