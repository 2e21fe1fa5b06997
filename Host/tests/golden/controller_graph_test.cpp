// Argument controllers evaluate what each of their slots holds, once per slot and by recursion: a scene file whose
// controllers share sub-controllers along more paths than any rig has, whose nodes and entries use them more often
// than an export can evaluate in seconds, or whose entries hold each other deeper than the file itself may nest, is
// refused when it is read, before anything evaluates or walks it. A node's descendants do not use its transform
// again: a hierarchy the file's nesting allows is never refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../test_folder.h"
#include "child_program.h"
#include "drive_path.h"
#include "golden_plugins.h"
#include "host.h"
#include "host/plugin_manager.h"
#include "host/testing/reset.h"
#include "scene_file.h"

namespace {

using ::testing::HasSubstr;

class ControllerGraphs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plugins().load(golden::pluginFolder + "/Kivrel.so");
        plugins().load(golden::pluginFolder + "/Pellmark.so");
    }
    static void TearDownTestSuite() { plugins().unload_all(); }
    // Material attributes find their library entries there when they load.
    void SetUp() override { hoststub::set_dir(APP_PLUGCFG_DIR, uvkhost::drive_form(golden::configFolder)); }
    void TearDown() override { hoststub::testing::reset_host(); }

    static hoststub::PluginManager& plugins() {
        static hoststub::PluginManager manager;
        return manager;
    }
};

constexpr const char* tooDeep = ": this entry and what it holds would nest more than 10000 levels deep";
constexpr const char* tooMany =
    ": evaluating the controllers the scene uses would visit more than 20000000 controllers";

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

std::string joined(const std::vector<std::string>& items) {
    std::string list;
    for (const std::string& item : items)
        list += (list.empty() ? "" : ",\n") + item;
    return list;
}

// A material attribute of the examples' class, holding `held` in its own container unless it is empty.
std::string attribute(const std::string& id, const std::string& held) {
    return R"({"id": ")" + id +
           R"(", "class": ["0x07CB6596", "0x7E112E78"], "superClass": "0x1160", "data": ")"
           R"(00100400000005000000101016000000660061006b0065005f006c00690067006800740000002010020000000000)"
           R"(501001000000036010010000000070100300000001000080100100000000")" +
           (held.empty() ? "" : R"(, "custAttribs": [")" + held + "\"]") + "}";
}

// Attributes "a1" .. "a<count>", each holding the one before.
std::vector<std::string> attributeChain(int count) {
    std::vector<std::string> chain;
    for (int i = 1; i <= count; ++i)
        chain.push_back(attribute("a" + std::to_string(i), i == 1 ? "" : "a" + std::to_string(i - 1)));
    return chain;
}

// Maps "m1" .. "m<count>", each holding the one before in a slot, or in a parameter block with `inBlock`.
std::vector<std::string> mapChain(int count, bool inBlock) {
    std::vector<std::string> chain = {R"({"id": "m1"})"};
    for (int i = 2; i <= count; ++i) {
        const std::string before = "\"m" + std::to_string(i - 1) + "\"";
        chain.push_back(R"({"id": "m)" + std::to_string(i) + "\", " +
                        (inBlock ? R"("paramBlocks": [{"id": 7, "name": "held", "params": [)"
                                   R"({"id": 1, "name": "map", "type": "texmap", "values": [)" + before + "]}]}]}"
                                 : R"("subTexmaps": [{"slot": "Base", "map": )" + before + "}]}"));
    }
    return chain;
}

// Objects "o1" .. "o<count>": a mesh, then derived objects each over the one before.
std::vector<std::string> derivedChain(int count) {
    std::vector<std::string> chain = {R"({"id": "o1", "type": "mesh"})"};
    for (int i = 2; i <= count; ++i)
        chain.push_back(R"({"id": "o)" + std::to_string(i) + R"(", "type": "derived", "base": "o)" +
                        std::to_string(i - 1) + "\"}");
    return chain;
}

// Materials "s1" .. "s<count>", each the only sub-material of the one before; the last holds `inner`.
std::string nestedMaterials(int count, const std::string& inner) {
    std::string json;
    for (int i = 1; i < count; ++i)
        json += R"({"name": "s)" + std::to_string(i) + R"(", "class": "multi", "subMaterials": [)";
    json += R"({"name": "s)" + std::to_string(count) + "\", " + inner + "}";
    for (int i = 1; i < count; ++i)
        json += "]}";
    return json;
}

// Nodes "n1" .. "n<count>", each the only child of the one before; the last holds `inner`.
std::string nestedNodes(int count, const std::string& inner) {
    std::string json;
    for (int i = 1; i < count; ++i)
        json += R"({"name": "n)" + std::to_string(i) + R"(", "children": [)";
    json += R"({"name": "n)" + std::to_string(count) + "\", " + inner + "}";
    for (int i = 1; i < count; ++i)
        json += "]}";
    return json;
}

// Nodes "n1" .. "n<count>", each the only child of the one before and moved by its own keyed transform.
std::string movedNodes(int count) {
    std::vector<std::string> controllers;
    std::string nodes;
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        controllers.push_back(R"({"id": "p)" + n +
                              R"(", "type": "position", "keys": [{"time": 0, "value": [1, 0, 0]}, )"
                              R"({"time": 4800, "value": [1, 2, 0]}]})");
        controllers.push_back(R"({"id": "m)" + n + R"(", "type": "prs", "position": "p)" + n + "\"}");
        nodes += R"({"name": "n)" + n + R"(", "controller": "m)" + n + "\"" + (i < count ? R"(, "children": [)" : "");
    }
    for (int i = 1; i < count; ++i)
        nodes += "}]";
    return R"({"controllers": [)" + joined(controllers) + R"(], "nodes": [)" + nodes + "}]}";
}

// Whole scenes in which a node holds entries `levels` deep (itself and its ancestors among them), each through one
// kind of link; past the bound the JSON path is the entry that passes it.
struct Nesting {
    const char* link;
    std::function<std::string(int levels)> scene;
    std::string refused;
};

std::vector<Nesting> nestings() {
    constexpr int nested = 4000;  // materials or nodes, within the file's nesting bound
    std::string deepestNode = "$.nodes[0]";
    for (int i = 1; i < nested; ++i)
        deepestNode += ".children[0]";
    const auto mapsUnderMaterial = [](int levels, bool inBlock) {
        return R"({"maps": [)" + joined(mapChain(levels - 2, inBlock)) +
               R"(], "materials": [{"name": "Skin", "subTexmaps": [{"slot": "Diffuse Color", "map": "m)" +
               std::to_string(levels - 2) + R"("}]}], "nodes": [{"name": "Holder", "material": "Skin"}]})";
    };
    return {
        // Each attribute and the container that holds it are two levels.
        {"custom attributes",
         [](int levels) {
             const int attributes = (levels - 1) / 2;
             return R"({"controllers": [)" + joined(attributeChain(attributes)) +
                    R"(], "nodes": [{"name": "Holder", "custAttribs": ["a)" + std::to_string(attributes) + "\"]}]}";
         },
         "$.nodes[0]"},
        {"map slots", [=](int levels) { return mapsUnderMaterial(levels, false); }, "$.nodes[0]"},
        {"maps in parameter blocks", [=](int levels) { return mapsUnderMaterial(levels, true); }, "$.nodes[0]"},
        {"derived objects",
         [](int levels) {
             return R"({"objects": [)" + joined(derivedChain(levels - 1)) +
                    R"(], "nodes": [{"name": "Holder", "object": "o)" + std::to_string(levels - 1) + "\"}]}";
         },
         "$.nodes[0]"},
        {"sub-materials",
         [](int levels) {
             const int maps = levels - 1 - nested;
             return R"({"maps": [)" + joined(mapChain(maps, false)) + R"(], "materials": [)" +
                    nestedMaterials(nested, R"("subTexmaps": [{"slot": "Diffuse Color", "map": "m)" +
                                                std::to_string(maps) + "\"}]") +
                    R"(], "nodes": [{"name": "Holder", "material": "s1"}]})";
         },
         "$.nodes[0]"},
        {"node children",
         [](int levels) {
             return R"({"objects": [)" + joined(derivedChain(levels - nested)) + R"(], "nodes": [)" +
                    nestedNodes(nested, R"("object": "o)" + std::to_string(levels - nested) + "\"") + "]}";
         },
         deepestNode},
    };
}

TEST_F(ControllerGraphs, AGraphPastEitherBoundIsRefusedAtItsController) {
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

TEST_F(ControllerGraphs, TheProgramRefusesTheSceneFileWithThePathOfWhatPassesTheBound) {
    TestFolder folder;
    const struct {
        const char* seed;
        std::string refusal;  // empty: the scene exports
    } cases[] = {
        {"doubled_controllers",
         "$.controllers[19]: evaluating this controller would visit more than 1000000 controllers"},
        {"shared_transform_nodes", std::string("$.nodes[38].controller") + tooMany},
        // The parent's transform is evaluated once, not once for each of its 1,000 children.
        {"moved_parent_children", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        const golden::ProgramRun run = golden::runUvkhost(
            {"--scene", golden::examples + "/../fuzz/seeds/" + c.seed + ".json", "export", folder.path("seed.uvk")},
            folder.path(""));
        if (c.refusal.empty()) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_FALSE(golden::fileText(folder.path("seed.uvk")).empty());
            continue;
        }
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.refusal));
    }
}

// The program evaluates the deepest chain it reads on its own stack, through the export, as a user runs it.
TEST_F(ControllerGraphs, TheProgramExportsAChainAtTheDepthBound) {
    TestFolder folder;
    std::string json = scene(linkedChain(9997, 1));
    json.pop_back();
    json += R"(, "nodes": [{"name": "Hatch", "controller": "motion"}]})";
    const golden::ProgramRun run = golden::runUvkhost(
        {"--scene", folder.write("deep.json", json), "export", folder.path("deep.uvk")}, folder.path(""));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(golden::fileText(folder.path("deep.uvk")).empty());
}

// Each world transform evaluates the controllers above it once, not once for every node under them: nodes nested as
// deep as the file allows, each moved by its own keyed transform, are read and exported.
TEST_F(ControllerGraphs, TheProgramExportsNodesNestedToTheBoundEachMovedByItsOwnController) {
    TestFolder folder;
    const golden::ProgramRun run = golden::runUvkhost(
        {"--scene", folder.write("moved.json", movedNodes(4999)), "export", folder.path("moved.uvk")},
        folder.path(""));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(golden::fileText(folder.path("moved.uvk")).empty());
}

// Evaluating, exporting and letting go of what a node holds walks each link by recursion, whichever kind it is.
TEST_F(ControllerGraphs, EntriesHoldingEachOtherPastTheDepthBoundAreRefusedWhateverTheLink) {
    for (const Nesting& nesting : nestings()) {
        SCOPED_TRACE(nesting.link);
        EXPECT_NO_THROW(uvkhost::parse_scene(nesting.scene(10000), plugins()));
        try {
            uvkhost::parse_scene(nesting.scene(10001), plugins());
            ADD_FAILURE() << "the scene was read";
        } catch (const uvkhost::SceneFileError& e) {
            EXPECT_EQ(e.what(), nesting.refused + tooDeep);
        }
    }
}

// Each walk of the program and the plug-ins, the scene's teardown included, takes the deepest scene it reads on
// its own stack; a sanitizer's build of it too.
TEST_F(ControllerGraphs, TheProgramExportsEntriesNestedToTheDepthBoundWhateverTheLink) {
    TestFolder folder;
    for (const Nesting& nesting : nestings()) {
        SCOPED_TRACE(nesting.link);
        const golden::ProgramRun run = golden::runUvkhost(
            {"--scene", folder.write("deep.json", nesting.scene(10000)), "export", folder.path("deep.uvk")},
            folder.path(""));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(golden::fileText(folder.path("deep.uvk")).empty());
        std::remove(folder.path("deep.uvk").c_str());
    }
}

TEST_F(ControllerGraphs, TheProgramRefusesAHundredThousandNestedAttributesAtTheBound) {
    TestFolder folder;
    const std::string json = R"({"controllers": [)" + joined(attributeChain(100000)) +
                             R"(], "nodes": [{"name": "Holder", "custAttribs": ["a100000"]}]})";
    const golden::ProgramRun run = golden::runUvkhost(
        {"--scene", folder.write("attributes.json", json), "export", folder.path("attributes.uvk")},
        folder.path(""));
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr(std::string("$.controllers[5000]") + tooDeep));
}

// The position chain of two slots 18 deep under the transform "motion" (2^19 + 2 visits an evaluation) and a float
// chain of two slots 18 deep, "f18" (2^19 - 1), then `count` items of the list `field`, each `item(index)`.
std::string usingScene(const char* field, int count, const std::function<std::string(int)>& item) {
    std::vector<std::string> controllers = linkedChain(18, 2);
    controllers.push_back(R"({"id": "f0", "type": "float"})");
    for (int i = 1; i <= 18; ++i) {
        const std::string before = "\"f" + std::to_string(i - 1) + "\"";
        controllers.push_back(R"({"id": "f)" + std::to_string(i) +
                              R"(", "class": ["0x7c794ae7", "0x37f96760"], "superClass": "0x9003", "data": )"
                              R"("1010040000000100000050100400000000000000401000000000", "refs": [)" +
                              before + ", " + before + "]}");
    }
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i)
        items.push_back(item(i));
    std::string json = scene(controllers);
    json.pop_back();
    return json + ", \"" + field + "\": [" + joined(items) + "]}";
}

TEST_F(ControllerGraphs, TheUsesOfTheScenesControllersShareOneBound) {
    const auto sharing = [](const char* use, const char* controller) {
        return [=](int i) {
            return R"({"name": "n)" + std::to_string(i) + R"(", ")" + use + R"(": ")" + controller + "\"}";
        };
    };
    // A moved node, its child and grandchild: only the moved node uses the transform.
    const auto family = [](int i) {
        const std::string n = std::to_string(i);
        return R"({"name": "p)" + n + R"(", "controller": "motion", "children": [{"name": "c)" + n +
               R"(", "children": [{"name": "g)" + n + R"("}]}]})";
    };
    const auto children = [](int count) {
        return usingScene("nodes", 1, [count](int) {
            std::vector<std::string> kids;
            for (int i = 0; i < count; ++i)
                kids.push_back(R"({"name": "k)" + std::to_string(i) + "\"}");
            return R"({"name": "parent", "controller": "motion", "children": [)" + joined(kids) + "]}";
        });
    };
    const auto entries = [](int count) {
        return usingScene("materials", 1, [count](int) {
            std::string values = "0", controllers = R"("f18")";
            for (int i = 1; i < count; ++i) {
                values += ", 0";
                controllers += R"(, "f18")";
            }
            return R"({"name": "Dial", "paramBlocks": [{"id": 7, "name": "dial", "params": [{"id": 1, )"
                   R"("name": "turn", "type": "float", "values": [)" +
                   values + "], \"controllers\": [" + controllers + "]}]}]}";
        });
    };
    // A keyframe float in each entry of a visibility argument controller of 20,000 entries.
    std::string wide = "101004000000" + hexInt32(20000);
    for (int i = 0; i < 20000; ++i)
        wide += "50100400000000000000401000000000";
    std::string refs = R"("f")";
    for (int i = 0; i < 20000; ++i)
        refs += R"(, "f")";
    const std::string visibility = R"({"controllers": [{"id": "f", "type": "float"}, {"id": "shown", "class": )"
                                   R"(["0x7c794ae7", "0x37f96760"], "superClass": "0x9003", "data": ")" +
                                   wide + R"(", "refs": [)" + refs + "]}], \"nodes\": [";
    std::vector<std::string> shownBy;
    for (int i = 0; i < 200; ++i)
        shownBy.push_back(R"({"name": "v)" + std::to_string(i) + R"(", "visibility": "shown"})");
    const struct {
        const char* name;
        std::string json;
        const char* refused;  // null when the scene loads
    } cases[] = {
        // 20,000,000 visits hold 38 uses of either chain.
        {"38 nodes sharing the transform", usingScene("nodes", 38, sharing("controller", "motion")), nullptr},
        {"39 nodes sharing it", usingScene("nodes", 39, sharing("controller", "motion")), "$.nodes[38].controller"},
        {"38 nodes sharing a visibility", usingScene("nodes", 38, sharing("visibility", "f18")), nullptr},
        {"39 nodes sharing it", usingScene("nodes", 39, sharing("visibility", "f18")), "$.nodes[38].visibility"},
        {"a moved node with 1,000 children", children(1000), nullptr},
        {"4,999 nested nodes, each moved by its own transform", movedNodes(4999), nullptr},
        {"38 moved nodes with grandchildren", usingScene("nodes", 38, family), nullptr},
        {"39 of them", usingScene("nodes", 39, family), "$.nodes[38].controller"},
        {"38 entries of a parameter", entries(38), nullptr},
        {"39 entries", entries(39), "$.materials[0].paramBlocks[0].params[0].controllers[38]"},
        // 200 uses of 20,002 visits each: a wide controller that many nodes share stays far below.
        {"a wide visibility that 200 nodes share", visibility + joined(shownBy) + "]}", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.refused) {
            EXPECT_NO_THROW(uvkhost::parse_scene(c.json, plugins()));
            continue;
        }
        try {
            uvkhost::parse_scene(c.json, plugins());
            ADD_FAILURE() << "the scene was read";
        } catch (const uvkhost::SceneFileError& e) {
            EXPECT_EQ(e.what(), std::string(c.refused) + tooMany);
        }
    }
}

}  // namespace
