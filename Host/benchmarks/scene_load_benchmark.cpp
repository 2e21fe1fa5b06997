// Scene-file reading and what an export first asks of the scene it read:
// - the number of materials: every material name is checked against all the others, so the time per material must
//   stay flat as the list grows;
// - the render normals of a mesh read from the file: faces crowded around one vertex (a fan on a centre vertex,
//   every face on the same three vertices) must cost about what a grid of the same face count costs;
// - a chain of argument controllers, each holding the one before and one controller they all share: reading it and
//   letting the scene go must cost about the same per link as the chain grows;
// - a node moved by argument controllers just under the bound of one evaluation, with children that have no
//   controller: reading it and evaluating each node's world transform once, as an export does at least, evaluates
//   the parent's controller once, so it must end in well under a second however many children the file gives.
// Run from a release build:
//   build/release/Host/uvkhost_scene_benchmark
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "host.h"
#include "host/plugin_manager.h"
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

enum Shape { grid, fan, sameThreeVertices };
const char* const shapeNames[] = {"grid", "fan", "same three vertices"};

std::string vertex(double x, double y, double z) {
    std::string text = "[";
    text.append(std::to_string(x)).append(",").append(std::to_string(y)).append(",").append(std::to_string(z));
    return text.append("]");
}

std::string face(std::size_t a, std::size_t b, std::size_t c) {
    std::string text = R"({"smoothing": 1, "verts": [)";
    text.append(std::to_string(a)).append(",").append(std::to_string(b)).append(",").append(std::to_string(c));
    return text.append("]}");
}

// One smoothed mesh of `faces` faces (a multiple of 200) on one node named "mesh".
std::string mesh_scene(Shape shape, std::size_t faces) {
    std::string verts, list;
    auto add = [](std::string& to, const std::string& item) { to += (to.empty() ? "" : ",") + item; };
    if (shape == grid) {
        const std::size_t rows = 100, columns = faces / (2 * rows);
        for (std::size_t y = 0; y <= rows; ++y)
            for (std::size_t x = 0; x <= columns; ++x)
                add(verts, vertex(double(x), double(y), double((x + y) % 3)));
        for (std::size_t y = 0; y < rows; ++y)
            for (std::size_t x = 0; x < columns; ++x) {
                const std::size_t v = y * (columns + 1) + x;
                add(list, face(v, v + 1, v + columns + 2));
                add(list, face(v, v + columns + 2, v + columns + 1));
            }
    } else if (shape == fan) {
        add(verts, vertex(0, 0, 1));
        for (std::size_t i = 0; i < faces; ++i) {
            const double angle = 6.283185307179586 * double(i) / double(faces);
            add(verts, vertex(std::cos(angle), std::sin(angle), double(i % 3)));
        }
        for (std::size_t i = 0; i < faces; ++i)
            add(list, face(0, 1 + i, 1 + (i + 1) % faces));
    } else {
        verts = vertex(0, 0, 0) + "," + vertex(1, 0, 0) + "," + vertex(0, 1, 0);
        for (std::size_t i = 0; i < faces; ++i)
            add(list, face(0, 1, 2));
    }
    return R"({"objects": [{"id": "m", "type": "mesh", "verts": [)" + verts + R"(], "faces": [)" + list +
           R"(]}], "nodes": [{"name": "mesh", "object": "m"}]})";
}

void BM_RenderNormals(benchmark::State& state) {
    const auto shape = Shape(state.range(0));
    const auto faces = static_cast<std::size_t>(state.range(1));
    state.SetLabel(shapeNames[shape]);
    const auto file = uvkhost::parse_scene(mesh_scene(shape, faces));
    const Mesh& read = static_cast<TriObject*>(file.scene->find_node(u"mesh")->GetObjectRef())->GetMesh();
    if (read.faces.size() != faces) {
        state.SkipWithError("the mesh was not read whole");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Mesh mesh = read;  // never built, so nothing is kept from an earlier build
        state.ResumeTiming();
        mesh.buildRenderNormals();
        benchmark::DoNotOptimize(mesh.getRVertPtr(0));
    }
    state.counters["per_face"] =
        benchmark::Counter(double(faces), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RenderNormals)
    ->ArgNames({"shape", "faces"})
    ->ArgsProduct({{grid, fan, sameThreeVertices}, {100000, 200000}})
    ->Unit(benchmark::kMillisecond);

const hoststub::PluginManager& plugins() {
    static hoststub::PluginManager manager;
    if (manager.modules().empty())
        manager.load(std::string(KX_PLUGIN_DIR) + "/Kivrel.so");
    return manager;
}

// Position argument controllers of one entry: link k holds link k - 1 in its entry and "shared" in its static slot;
// a node's transform holds the last one.
std::string shared_chain_scene(std::size_t links) {
    std::string json = R"({"controllers": [{"id": "shared", "type": "position", "value": [1, 0, 0]},)"
                       R"({"id": "c0", "type": "position"})";
    for (std::size_t i = 1; i <= links; ++i)
        json += R"(,{"id": "c)" + std::to_string(i) +
                R"(", "class": ["0x3b161dd3", "0x1d9d3b2d"], "superClass": "0x900b", )"
                R"("data": "1010040000000100000050100400000000000000401000000000", "refs": ["c)" +
                std::to_string(i - 1) + R"(", "shared"]})";
    return json + R"(,{"id": "motion", "type": "prs", "position": "c)" + std::to_string(links) +
           R"("}], "nodes": [{"name": "Hatch", "controller": "motion"}]})";
}

void BM_SharedControllerChain(benchmark::State& state) {
    const auto links = static_cast<std::size_t>(state.range(0));
    const std::string json = shared_chain_scene(links);
    for (auto _ : state) {
        auto file = uvkhost::parse_scene(json, plugins());
        if (!file.scene->find_node(u"Hatch")) {
            state.SkipWithError("the scene was not read");
            return;
        }
        file.scene.reset();  // every link let go, newest first
    }
    state.counters["per_link"] =
        benchmark::Counter(double(links), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// 9,997 links, the transform and the node are as deep as the loader takes.
BENCHMARK(BM_SharedControllerChain)->Arg(1000)->Arg(3000)->Arg(9997)->Unit(benchmark::kMillisecond);

// Eighteen position argument controllers, each holding the one before in its entry and its static slot (2^19
// evaluations), under the transform of a node with `children` children.
std::string moved_parent_scene(std::size_t children) {
    std::string json = R"({"controllers": [{"id": "c0", "type": "position", "value": [1, 0, 0]})";
    for (int i = 1; i <= 18; ++i)
        json += R"(,{"id": "c)" + std::to_string(i) +
                R"(", "class": ["0x3b161dd3", "0x1d9d3b2d"], "superClass": "0x900b", )"
                R"("data": "1010040000000100000050100400000000000000401000000000", "refs": ["c)" +
                std::to_string(i - 1) + R"(", "c)" + std::to_string(i - 1) + R"("]})";
    json += R"(,{"id": "motion", "type": "prs", "position": "c18"}], "nodes": [{"name": "parent", )"
            R"("controller": "motion", "children": [)";
    for (std::size_t i = 0; i < children; ++i)
        json += (i ? R"(,{"name": "k)" : R"({"name": "k)") + std::to_string(i) + "\"}";
    return json + "]}]}";
}

void BM_MovedParentChildren(benchmark::State& state) {
    const auto children = static_cast<std::size_t>(state.range(0));
    const std::string json = moved_parent_scene(children);
    bool refused = false;
    for (auto _ : state) {
        try {
            auto file = uvkhost::parse_scene(json, plugins());
            INode* parent = file.scene->find_node(u"parent");
            for (int i = 0; i < parent->NumberOfChildren(); ++i)
                benchmark::DoNotOptimize(parent->GetChildNode(i)->GetNodeTM(0));
        } catch (const uvkhost::SceneFileError&) {
            refused = true;
        }
    }
    state.SetLabel(refused ? "refused" : "read and evaluated");
    state.counters["per_child"] = benchmark::Counter(
        double(children), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MovedParentChildren)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
