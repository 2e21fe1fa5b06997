// Time of reading and exporting scenes whose every node is moved by its own keyed transform, at two sizes each:
// - a crowd of characters of 211 nodes: a root, a spine 60 bones deep with a limb of 7 bones on every third, and 10
//   meshes hung along the spine; 100 and 200 characters;
// - leaves under 50 levels: 50,000 and 100,000 leaves;
// - an animated chain, each node the only child of the one before, 2,500 and 4,999 levels (the deepest the file's
//   nesting takes).
// A node keeps its world transform, so each controller is evaluated once, not once for every node under it, and
// the time of the crowd and of the leaves follows the node count (goal: at most 2.5 for twice the nodes). A world
// transform still multiplies the node's relative transform by each ancestor's in turn, the rounding every export
// has had, so the chain's products grow with the square of its depth (at most 4 for twice the depth). The program
// prints each ratio of the larger scene to the smaller from the median processor time of five interleaved
// repetitions.
// Build in release to measure:
//   build/release/Host/uvkhost_hierarchy_benchmark
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "drive_path.h"
#include "export_command.h"
#include "export_plugins.h"
#include "heap_tunables.h"
#include "host.h"
#include "host/plugin_manager.h"
#include "host/testing/reset.h"
#include "interleaved_repetitions.h"
#include "scene_file.h"
#include "ui_transcript.h"

namespace {

using kx::bench::median;
using uvkhost::bench::plugins;

enum Shape { crowd, leaves, chain };
const char* const shapeNames[] = {"crowd", "leaves under 50 levels", "animated chain"};

// The controllers and nodes of a scene file, written as its nodes are made.
class SceneText {
public:
    // A node moved by its own transform (a keyed position, a keyed rotation), its children to follow.
    void open(const std::string& name, const std::string& more = "") {
        const std::string n = std::to_string(controllers_++);
        controllerList_ += std::string(n == "0" ? "" : ",\n") + R"({"id": "p)" + n +
                           R"(", "type": "position", "keys": [{"time": 0, "value": [0.5, 1, 0]}, )"
                           R"({"time": 4800, "value": [0.5, 2, 0.5]}]}, {"id": "r)" + n +
                           R"(", "type": "rotation", "keys": [{"time": 0, "value": [0, 0, 0, 1]}, )"
                           R"({"time": 4800, "value": [0, 0, 0.0998, 0.995]}]}, {"id": "m)" + n +
                           R"(", "type": "prs", "position": "p)" + n + R"(", "rotation": "r)" + n + "\"}";
        nodes_ += separator() + R"({"name": ")" + name + R"(", "controller": "m)" + n + "\"" + more +
                  R"(, "children": [)";
        first_ = true;
    }
    void close() {
        nodes_ += "]}";
        first_ = false;
    }
    // A node showing the box in the one material, not moved.
    void mesh(const std::string& name) {
        nodes_ += separator() + R"({"name": ")" + name + R"(", "object": "box", "material": "Paint"})";
        first_ = false;
    }
    std::string text() const {
        return R"({"time": {"current": 2400}, "controllers": [)" + controllerList_ +
               R"(], "materials": [{"name": "Paint"}], "objects": [{"id": "box", "type": "mesh", "verts": )"
               R"([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], "faces": [{"verts": [0, 2, 1], "smoothing": 1}, )"
               R"({"verts": [0, 1, 3], "smoothing": 1}, {"verts": [0, 3, 2], "smoothing": 1}, )"
               R"({"verts": [1, 2, 3], "smoothing": 1}]}], "nodes": [)" +
               nodes_ + "]}";
    }

private:
    std::string separator() const { return first_ || nodes_.empty() ? "" : ","; }

    std::string controllerList_, nodes_;
    int controllers_ = 0;
    bool first_ = false;
};

std::string chainScene(int levels) {
    SceneText scene;
    for (int i = 0; i < levels - 1; ++i)
        scene.open("level" + std::to_string(i));
    scene.mesh("tip");
    for (int i = 0; i < levels - 1; ++i)
        scene.close();
    return scene.text();
}

std::string leavesScene(int count) {
    SceneText scene;
    for (int i = 0; i < 50; ++i)
        scene.open("level" + std::to_string(i));
    for (int i = 0; i < count; ++i) {
        scene.open("leaf" + std::to_string(i));
        scene.close();
    }
    for (int i = 0; i < 50; ++i)
        scene.close();
    return scene.text();
}

std::string crowdScene(int characters) {
    SceneText scene;
    for (int c = 0; c < characters; ++c) {
        scene.open("character" + std::to_string(c));
        for (int s = 0; s < 60; ++s) {
            scene.open("spine" + std::to_string(s));
            if (s % 6 == 0)
                scene.mesh("body" + std::to_string(s / 6));
            if (s % 3 == 0) {
                for (int j = 0; j < 7; ++j)
                    scene.open("limb" + std::to_string(s / 3) + "_" + std::to_string(j));
                for (int j = 0; j < 7; ++j)
                    scene.close();
            }
        }
        for (int s = 0; s < 60; ++s)
            scene.close();
        scene.close();
    }
    return scene.text();
}

// Processor seconds per read and export of every repetition, by (shape, size).
std::map<std::pair<int, int>, std::vector<double>> exportTimes;

void BM_AnimatedHierarchy(benchmark::State& state) {
    const auto shape = Shape(state.range(0));
    const int size = int(state.range(1));
    state.SetLabel(shapeNames[shape]);
    const std::string json = shape == crowd ? crowdScene(size) : shape == leaves ? leavesScene(size) : chainScene(size);
    const std::filesystem::path output = std::filesystem::temp_directory_path() / "uvkhost_hierarchy_benchmark.uvk";
    double seconds = 0.0;
    bool failed = false;
    for (auto _ : state) {
        hoststub::testing::reset_host();
        hoststub::set_dir(APP_PLUGCFG_DIR, uvkhost::drive_form(KX_EXAMPLES_CONFIG_DIR));
        std::ostringstream shown;
        uvkhost::UiTranscript transcript;
        const std::clock_t start = std::clock();
        try {
            uvkhost::show_scene(uvkhost::parse_scene(json, plugins()));
        } catch (const uvkhost::SceneFileError& e) {
            state.SkipWithError((std::string("the scene was refused: ") + e.what()).substr(0, 200).c_str());
            failed = true;
            break;
        }
        const int status = uvkhost::export_scene(plugins(), output.string(), transcript, shown, shown);
        seconds += double(std::clock() - start) / CLOCKS_PER_SEC;
        if (status != 0) {
            state.SkipWithError(("the export failed: " + shown.str()).c_str());
            failed = true;
            break;
        }
    }
    std::filesystem::remove(output);
    hoststub::testing::reset_host();
    if (!failed)
        exportTimes[{shape, size}].push_back(seconds / double(state.iterations()));
}
BENCHMARK(BM_AnimatedHierarchy)
    ->ArgNames({"shape", "size"})
    ->Args({crowd, 100})
    ->Args({crowd, 200})
    ->Args({leaves, 50000})
    ->Args({leaves, 100000})
    ->Args({chain, 2500})
    ->Args({chain, 4999})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The heap of the export as the host program runs it.
    uvkhost::restart_with_heap_tunables(argv);
    if (!kx::bench::runWithInterleavedRepetitions(argc, argv))
        return 1;
    const struct {
        Shape shape;
        int smaller, larger;
        double goal;
    } twins[] = {{crowd, 100, 200, 2.5}, {leaves, 50000, 100000, 2.5}, {chain, 2500, 4999, 4}};
    for (const auto& twin : twins) {
        const auto small = exportTimes.find({twin.shape, twin.smaller});
        const auto large = exportTimes.find({twin.shape, twin.larger});
        if (small == exportTimes.end() || large == exportTimes.end())
            continue;
        const double smallTime = median(small->second), largeTime = median(large->second);
        std::printf("%s: %d %.3f s, %d %.3f s, ratio %.2f (goal: at most %.1f)\n", shapeNames[twin.shape],
                    twin.larger, largeTime, twin.smaller, smallTime, largeTime / smallTime, twin.goal);
    }
    plugins().unload_all();
    return 0;
}
