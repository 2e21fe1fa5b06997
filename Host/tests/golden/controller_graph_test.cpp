// Argument controllers evaluate what each of their slots holds, once per slot and by recursion: a scene file whose
// controllers share sub-controllers along more paths than any rig has, or nest them deeper than the file itself may
// nest, is refused when it is read, before anything evaluates it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../test_folder.h"
#include "child_program.h"
#include "golden_plugins.h"
#include "host.h"
#include "host/plugin_manager.h"
#include "host/testing/reset.h"
#include "scene_file.h"

namespace {

using ::testing::HasSubstr;

class ControllerGraphs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plugins().load(golden::pluginFolder + "/Kivrel.so"); }
    static void TearDownTestSuite() { plugins().unload_all(); }
    void TearDown() override { hoststub::testing::reset_host(); }

    static hoststub::PluginManager& plugins() {
        static hoststub::PluginManager manager;
        return manager;
    }
};

std::string hexInt32(int value) {
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff,
                  (value >> 24) & 0xff);
    return text;
}

// A position argument controller whose entries hold `refs` but the last, which the static slot holds.
std::string argumentController(const std::string& id, const std::vector<std::string>& refs) {
    const int entries = int(refs.size()) - 1;
    std::string data = "101004000000" + hexInt32(entries);
    for (int i = 0; i < entries; ++i)
        data += "50100400000000000000" "401000000000";  // argument 0, no name
    std::string list;
    for (const std::string& ref : refs)
        list += (list.empty() ? "\"" : ", \"") + ref + "\"";
    return R"({"id": ")" + id + R"(", "class": ["0x3b161dd3", "0x1d9d3b2d"], "superClass": "0x900b", "data": ")" +
           data + R"(", "refs": [)" + list + "]}";
}

// The keyframe controller "k", then `controllers`.
std::string scene(const std::vector<std::string>& controllers) {
    std::string list = R"({"id": "k", "type": "position", "value": [1, 0, 0]})";
    for (const std::string& c : controllers)
        list += ",\n" + c;
    return R"({"controllers": [)" + list + "]}";
}

// Links 1 .. depth, each holding the one before (link 0 is the keyframe controller "k") in every one of `slots`.
std::vector<std::string> linkedChain(int depth, int slots) {
    std::vector<std::string> links;
    for (int i = 1; i <= depth; ++i) {
        const std::string before = i == 1 ? "k" : "c" + std::to_string(i - 1);
        links.push_back(argumentController("c" + std::to_string(i), std::vector<std::string>(slots, before)));
    }
    links.push_back(R"({"id": "motion", "type": "prs", "position": "c)" + std::to_string(depth) + "\"}");
    return links;
}

// A controller of 1,000 slots on "k" (1,001 controllers an evaluation), then "top" of 999 slots on it and `extra`
// more on "k", then, with `transform`, a transform controller whose position is "top".
std::vector<std::string> wideGraph(int extra, bool transform) {
    std::vector<std::string> refs(999, "wide");
    refs.insert(refs.begin(), std::size_t(extra), "k");
    std::vector<std::string> controllers = {argumentController("wide", std::vector<std::string>(1000, "k")),
                                            argumentController("top", refs)};
    if (transform)
        controllers.push_back(R"({"id": "motion", "type": "prs", "position": "top"})");
    return controllers;
}

TEST_F(ControllerGraphs, AGraphPastEitherBoundIsRefusedAtItsController) {
    static constexpr const char* tooDeep = ": evaluating this controller would go deeper than 10000 levels";
    const struct {
        const char* name;
        std::vector<std::string> controllers;
        const char* refused;  // the JSON path of the refused entry; null when the scene loads
        const char* why = ": evaluating this controller would visit more than 1000000 controllers";
    } cases[] = {
        // 2^19 - 1 and 2^20 - 1 evaluations.
        {"two slots, 18 deep", linkedChain(18, 2), nullptr},
        {"two slots, 19 deep", linkedChain(19, 2), "$.controllers[19]"},
        // (3^13 - 1) / 2 and (3^14 - 1) / 2.
        {"three slots, 12 deep", linkedChain(12, 3), nullptr},
        {"three slots, 13 deep", linkedChain(13, 3), "$.controllers[13]"},
        // 1 + 999 * 1001: the bound itself; one more keyframe controller passes it.
        {"at the bound", wideGraph(0, false), nullptr},
        {"one past the bound", wideGraph(1, false), "$.controllers[2]"},
        // The transform adds itself and its rotation and scale parts to the position's count.
        {"a transform on the bound", wideGraph(0, true), "$.controllers[3]"},
        // "k", the links, then the transform: 10,000 and 10,001 levels, far fewer visits than the bound.
        {"a chain at the depth bound", linkedChain(9998, 1), nullptr},
        {"a chain one level past it", linkedChain(9999, 1), "$.controllers[10000]", tooDeep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string json = scene(c.controllers);
        if (!c.refused) {
            EXPECT_NO_THROW(uvkhost::parse_scene(json, plugins()));
            continue;
        }
        try {
            uvkhost::parse_scene(json, plugins());
            ADD_FAILURE() << "the scene was read";
        } catch (const uvkhost::SceneFileError& e) {
            EXPECT_EQ(e.what(), std::string(c.refused) + c.why);
        }
    }
}

TEST_F(ControllerGraphs, TheProgramRefusesTheSceneFileWithTheControllersPath) {
    TestFolder folder;
    const golden::ProgramRun run =
        golden::runUvkhost({"--scene", golden::examples + "/../fuzz/seeds/doubled_controllers.json", "export",
                            folder.path("doubled.uvk")},
                           folder.path(""));
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_THAT(run.err,
                HasSubstr("$.controllers[19]: evaluating this controller would visit more than 1000000 controllers"));
}

// The program evaluates the deepest chain it reads on its own stack, through the export, as a user runs it.
TEST_F(ControllerGraphs, TheProgramExportsAChainAtTheDepthBound) {
    TestFolder folder;
    std::string json = scene(linkedChain(9998, 1));
    json.pop_back();
    json += R"(, "nodes": [{"name": "Hatch", "controller": "motion"}]})";
    const golden::ProgramRun run = golden::runUvkhost(
        {"--scene", folder.write("deep.json", json), "export", folder.path("deep.uvk")}, folder.path(""));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(golden::fileText(folder.path("deep.uvk")).empty());
}

}  // namespace
