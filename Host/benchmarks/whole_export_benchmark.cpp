// Timings of a whole export on a generated scene: groups of 99 meshes of 100 triangles each (a height field with
// one UV channel, half of them under a normal-mapped material), 20 materials from the example library, every tenth
// group moved by an argument. 100 groups make 10,000 nodes and 990,000 triangles; 25 groups a quarter of it.
//  - BM_WholeExport: the exporter module's DoExport into a file, as the host's Export command runs it;
//  - BM_PassesAndWrite: the pass chain and the writer alone, on the model the scene walk builds from the same
//    scene in this process (the walk is timed apart, as the counter "walk s"; each step and the writer have a
//    counter of their seconds per iteration too);
//  - BM_GeometryRead: the read of every vertex and index word of that model once, right after the walk, as the
//    passes find it: the least work that visits the whole model, whose growth is what the model's size alone
//    brings on this machine, to read the passes' growth beside.
// After the runs the ratios are printed: whole export over passes plus write, and full over quarter size, from the
// elapsed times and again from the processor times (the process's, all threads), which other work on a busy
// machine disturbs far less.
// Build in release to measure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "class_registry.h"
#include "drive_path.h"
#include "export_command.h"
#include "export_plugins.h"
#include "host.h"
#include "heap_tunables.h"
#include "interleaved_repetitions.h"
#include "host/key_control.h"
#include "host/object_io.h"
#include "host/plugin_manager.h"
#include "host/prs_control.h"
#include "host/scene.h"
#include "host/testing/reset.h"
#include "host/text.h"
#include "io/10/class_writer10.h"
#include "kivrel/IKivrel.h"
#include "lights/fake_lights_exporter.h"
#include "materials/mtl_keeper.h"
#include "meshes/keeper_materials.h"
#include "nodes/render_node.h"
#include "nodes/transform_node.h"
#include "pellmark/IMaterialAttrib.h"
#include "ui_transcript.h"
#include "utils/pass_chain.h"
#include "walk/scene_walk.h"

namespace {

using kx::bench::median;
using uvkhost::bench::plugins;

using Clock = std::chrono::steady_clock;

constexpr int kFullGroups = 100;
constexpr int kMeshesPerGroup = 99;
constexpr int kCells = 10;  // a mesh is kCells x kRows quads
constexpr int kRows = 5;
constexpr int kMaterials = 20;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// A material attribute as its saved data names a library entry: one chunk with the name in UTF-16.
CustAttrib* libraryAttribute(const std::u16string& name) {
    std::vector<BYTE> data = {0x10, 0x10};
    const std::uint32_t length = std::uint32_t(2 * (name.size() + 1));
    for (int i = 0; i < 4; ++i)
        data.push_back(BYTE(length >> (8 * i)));
    for (char16_t c : name + u'\0') {
        data.push_back(BYTE(c & 0xff));
        data.push_back(BYTE(c >> 8));
    }
    return static_cast<CustAttrib*>(
        hoststub::create_and_load(CUST_ATTRIB_CLASS_ID, MATERIAL_ATTRIB_CLASS_ID, data.data(), data.size(), plugins()));
}

Mtl* makeMaterial(hoststub::Scene& scene, int i) {
    const bool normalMapped = i % 2 == 0;
    Mtl* material = scene.create_material(u"material" + hoststub::from_utf8(std::to_string(i)));
    material->AllocCustAttribContainer();
    material->GetCustAttribContainer()->AppendCustAttrib(libraryAttribute(normalMapped ? u"hull" : u"glass"));
    auto bitmap = [&](const std::string& file) {
        auto* map = scene.own(std::make_unique<BitmapTex>());
        map->SetMapName(hoststub::from_utf8("C:\\maps\\" + file + std::to_string(i) + ".png").c_str());
        map->SetMapChannel(1);
        return map;
    };
    material->SetSubTexmap(1, bitmap("paint"));  // "Diffuse Color"
    if (normalMapped)
        material->SetSubTexmap(8, bitmap("normal"));  // "Bump"
    return material;
}

// A height field of kCells x kRows quads with one UV channel, its heights shifted by `seed`.
TriObject* makeMesh(hoststub::Scene& scene, int seed) {
    auto* object = scene.own(std::make_unique<TriObject>());
    Mesh& mesh = object->GetMesh();
    const int columns = kCells + 1;
    mesh.setNumVerts(columns * (kRows + 1));
    mesh.setNumFaces(2 * kCells * kRows);
    mesh.setNumMaps(2);
    MeshMap& uv = mesh.Map(1);
    uv.setNumVerts(mesh.getNumVerts());
    uv.setNumFaces(mesh.getNumFaces());
    for (int r = 0; r <= kRows; ++r)
        for (int c = 0; c <= kCells; ++c) {
            const float h = std::sin(0.7f * float(c + seed)) * std::cos(0.9f * float(r));
            mesh.setVert(r * columns + c, Point3(float(c), float(r), h));
            uv.tv[r * columns + c] = Point3(float(c) / kCells, float(r) / kRows, 0);
        }
    int f = 0;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCells; ++c) {
            const DWORD a = r * columns + c, b = a + 1, d = a + columns, e = d + 1;
            for (const auto& [x, y, z] : {std::tuple{a, b, e}, std::tuple{a, e, d}}) {
                mesh.faces[f].setVerts(x, y, z);
                mesh.faces[f].setSmGroup(1);
                uv.tf[f].setTVerts(x, y, z);
                ++f;
            }
        }
    return object;
}

// Every tenth group slides along x as its argument goes from 0 to 1.
void animate(INode* group, int argument) {
    auto* keyed = new hoststub::LinearPositionControl;
    keyed->SetKey(0, Point3(0, 0, 0));
    keyed->SetKey(4800, Point3(50, 0, 0));
    auto* slide = static_cast<IKivrel*>(plugins().create_object(CTRL_POSITION_CLASS_ID, KIVREL_POSITION_CLASS_ID));
    slide->SetEntryArgument(slide->AppendController(keyed), argument);
    auto* motion = new hoststub::PRSControl;
    motion->AssignController(slide, 0);
    group->SetTMController(motion);
}

// Makes the host's current scene; the library and node-text helpers are those of the examples.
void generateScene(int groups) {
    hoststub::testing::reset_host();
    hoststub::set_dir(APP_PLUGCFG_DIR, uvkhost::drive_form(KX_EXAMPLES_CONFIG_DIR));
    hoststub::Scene& scene = hoststub::scene();
    std::vector<Mtl*> materials;
    for (int i = 0; i < kMaterials; ++i)
        materials.push_back(makeMaterial(scene, i));
    for (int g = 0; g < groups; ++g) {
        INode* group = scene.create_node(u"group" + hoststub::from_utf8(std::to_string(g)));
        group->SetNodeTM(0, TransMatrix(Point3(float(g % 10) * 20, float(g / 10) * 20, 0)));
        if (g % 10 == 0)
            animate(group, g / 10);
        for (int m = 0; m < kMeshesPerGroup; ++m) {
            INode* node = scene.create_node(u"mesh" + hoststub::from_utf8(std::to_string(m)), group);
            node->SetNodeTM(0, TransMatrix(Point3(float(m % 11), float(m / 11), 0)));
            node->SetObjectRef(makeMesh(scene, g * kMeshesPerGroup + m));
            node->SetMtl(materials[std::size_t((g + m) % kMaterials)]);
            node->SetUserPropBuffer(u"TYPE = 'renderable'");
        }
    }
}

int countNodes(INode* node) {
    int count = 1;
    for (int i = 0; i < node->NumberOfChildren(); ++i)
        count += countNodes(node->GetChildNode(i));
    return count;
}

// The model the scene walk makes of the current scene, with the state the passes still need.
struct WalkedModel {
    model::Ref<model::RootNode> root = model::ClassRegistry::instance().create<model::RootNode>();
    BonesRegistry bones;
    NormalSmoother smoother;
    MtlKeeper keeper;

    WalkedModel() {
        INode* top = hoststub::scene().root();
        model::Ref<model::Node> parent = model::ClassRegistry::instance().create<model::TransformNode>();
        root->setTransformRoot(parent);
        collectBones(bones, top);
        KeeperMaterials meshMaterials(keeper);
        GeometryExport geometry{*root, smoother, bones, meshMaterials};
        ShapeExportContext shapes;
        shapes.root = root;
        shapes.materials = [this](Mtl* m, std::uint32_t kind, const char* nodeClass, INode* node) {
            return keeper.getMaterial(m, kind, nodeClass, node);
        };
        FakeLightsExporter fakeLights(shapes.materials);
        SceneWalk walk(bones, geometry, shapes, fakeLights, std::uint32_t(countNodes(top) - 1));
        for (int i = 0; i < top->NumberOfChildren(); ++i)
            walk.exportNode(parent, top->GetChildNode(i), SkinBox{});
        resolveSkinBones(bones, root->renderNodes);
    }
};

// The seconds of every iteration of each benchmark, all repetitions together, by its name, for the ratios printed
// at the end from their medians: one cold or disturbed iteration moves a mean of a few far.
std::map<std::string, std::vector<double>>& timings() {
    static std::map<std::string, std::vector<double>> byName;
    return byName;
}

void record(benchmark::State& state, const std::string& what, const std::vector<double>& times,
            const std::vector<double>& cpuTimes) {
    if (times.empty())
        return;
    std::string size = "/";  // not "/" + ...: GCC 12 warns falsely (-Wrestrict) about that form
    size += std::to_string(state.range(0));
    std::vector<double>& all = timings()[what + size];
    all.insert(all.end(), times.begin(), times.end());
    std::vector<double>& allCpu = timings()[what + " cpu" + size];
    allCpu.insert(allCpu.end(), cpuTimes.begin(), cpuTimes.end());
    state.counters["cpu s"] = median(cpuTimes);
    state.counters["triangles"] = double(state.range(0)) * kMeshesPerGroup * 2 * kCells * kRows;
}

void BM_PassesAndWrite(benchmark::State& state) {
    generateScene(int(state.range(0)));
    std::vector<double> times, cpuTimes;
    double walking = 0;
    // The chain's steps one by one, as runPassChain takes them, so that each step's time shows; the writer last.
    const auto& steps = model::passChainSteps();
    std::vector<double> stepTotals(steps.size() + 1, 0.0);
    for (auto _ : state) {
        auto start = Clock::now();
        WalkedModel walked;
        walking += seconds(start);
        state.counters["render nodes"] = double(walked.root->renderNodes.size());
        start = Clock::now();
        const double cpuStart = cpuSeconds();
        model::PassChainSettings settings;
        settings.smoothNormals = [&](model::RootNode* root) {
            walked.smoother.collect(*root);
            walked.smoother.smooth();
        };
        kx::vector<std::string> errors;
        for (std::size_t s = 0; s < steps.size(); ++s) {
            const auto stepStart = Clock::now();
            steps[s].run(walked.root.get(), settings, errors);
            stepTotals[s] += seconds(stepStart);
        }
        const auto writeStart = Clock::now();
        model::ClassWriter10 writer;
        kx::vector<std::uint8_t> bytes;
        writer.write(walked.root.get(), bytes);
        stepTotals[steps.size()] += seconds(writeStart);
        times.push_back(seconds(start));
        cpuTimes.push_back(cpuSeconds() - cpuStart);
        state.SetIterationTime(times.back());
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["walk s"] = walking / double(state.iterations());
    for (std::size_t s = 0; s < steps.size(); ++s)
        state.counters[steps[s].name] = benchmark::Counter(stepTotals[s], benchmark::Counter::kAvgIterations);
    state.counters["write"] = benchmark::Counter(stepTotals[steps.size()], benchmark::Counter::kAvgIterations);
    record(state, "passes", times, cpuTimes);
    hoststub::testing::reset_host();
}

std::uint32_t foldWords(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint32_t folded = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t word;
        std::memcpy(&word, bytes + 4 * i, 4);
        folded ^= word;
    }
    return folded;
}

double geometryReadCpuSeconds(const model::RootNode& root) {
    const double start = cpuSeconds();
    std::uint32_t folded = 0;
    for (const auto& node : root.renderNodes) {
        const auto* mesh = dynamic_cast<const model::BaseMeshRenderNode*>(node.get());
        if (!mesh)
            continue;
        for (const auto& [semantic, attribute] : mesh->getVertices())
            folded ^= foldWords(attribute.data.data(), attribute.data.size());
        folded ^= foldWords(mesh->getIndices().indices.data(), mesh->getIndices().indices.size());
    }
    benchmark::DoNotOptimize(folded);
    return cpuSeconds() - start;
}

void BM_GeometryRead(benchmark::State& state) {
    generateScene(int(state.range(0)));
    std::vector<double> cpuTimes;
    for (auto _ : state) {
        const WalkedModel walked;
        cpuTimes.push_back(geometryReadCpuSeconds(*walked.root));
        state.SetIterationTime(cpuTimes.back());
    }
    record(state, "read", cpuTimes, cpuTimes);
    hoststub::testing::reset_host();
}

void BM_WholeExport(benchmark::State& state) {
    generateScene(int(state.range(0)));
    const std::filesystem::path output = std::filesystem::temp_directory_path() / "uvkhost_export_benchmark.uvk";
    std::vector<double> times, cpuTimes;
    for (auto _ : state) {
        std::ostringstream shown;
        uvkhost::UiTranscript transcript;
        transcript.record_progress();
        const auto start = Clock::now();
        const double cpuStart = cpuSeconds();
        const int status = uvkhost::export_scene(plugins(), output.string(), transcript, shown, shown);
        times.push_back(seconds(start));
        cpuTimes.push_back(cpuSeconds() - cpuStart);
        state.SetIterationTime(times.back());
        if (status != 0) {
            state.SkipWithError(("the export failed: " + shown.str()).c_str());
            break;
        }
    }
    std::filesystem::remove(output);
    record(state, "whole", times, cpuTimes);
    hoststub::testing::reset_host();
}

}  // namespace

BENCHMARK(BM_WholeExport)->Arg(kFullGroups / 4)->Arg(kFullGroups)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_PassesAndWrite)->Arg(kFullGroups / 4)->Arg(kFullGroups)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_GeometryRead)->Arg(kFullGroups / 4)->Arg(kFullGroups)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(5);

int main(int argc, char** argv) {
    // The heap of the export as the host program runs it.
    uvkhost::restart_with_heap_tunables(argv);
    if (!kx::bench::runWithInterleavedRepetitions(argc, argv))
        return 1;
    const std::string quarter = "/" + std::to_string(kFullGroups / 4), full = "/" + std::to_string(kFullGroups);
    std::map<std::string, double> t;
    for (const auto& [name, times] : timings())
        t[name] = median(times);
    for (const char* clock : {"", " cpu"}) {
        const std::string whole = std::string("whole") + clock, passes = std::string("passes") + clock;
        const char* shown = *clock ? " (processor time)" : "";
        if (t.count(whole + full) && t.count(passes + full))
            std::printf("whole export / (passes + write), full size%s: %.2f (goal: under 3)\n", shown,
                        t[whole + full] / t[passes + full]);
        if (t.count(whole + full) && t.count(whole + quarter))
            std::printf("whole export, full / quarter size%s: %.2f (goal: at most 4.5)\n", shown,
                        t[whole + full] / t[whole + quarter]);
        if (t.count(passes + full) && t.count(passes + quarter))
            std::printf("passes + write, full / quarter size%s: %.2f (goal: at most 4.5)\n", shown,
                        t[passes + full] / t[passes + quarter]);
    }
    if (t.count("read cpu" + full) && t.count("read cpu" + quarter))
        std::printf("reading the model's geometry once, full / quarter size (processor time): %.2f (the least work "
                    "over the same model, for comparison)\n",
                    t["read cpu" + full] / t["read cpu" + quarter]);
    plugins().unload_all();
    return 0;
}
