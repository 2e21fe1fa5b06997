// The example scenes through `uvkhost export`, each in two separate processes: both runs succeed without errors and
// write the same bytes, whose md5 (the md5sum tool's) is pinned; the file reads back whole with the test reader and
// holds every kind of content its scene has.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "../test_folder.h"
#include "child_program.h"
#include "golden_plugins.h"
#include "uvk_reader.h"

namespace {

using ::testing::IsSupersetOf;

class GoldenExport : public ::testing::Test {
protected:
    // Exports the golden scene into `file` of the temporary folder; the run's path.
    std::string exportScene(const std::string& scene, const std::string& file) {
        const std::string out = folder_.path(file);
        const golden::ProgramRun run = golden::runUvkhost(
            {"--config", golden::configFolder, "--scene", golden::scenePath(scene), "export", out}, folder_.path(""));
        EXPECT_EQ(run.status, 0) << scene << ":\n" << run.err;
        EXPECT_EQ(run.err.find("Error: "), std::string::npos) << scene << ":\n" << run.err;
        return out;
    }

    TestFolder folder_;
};

TEST_F(GoldenExport, TwoRunsWriteThePinnedBytes) {
    const struct {
        const char* scene;
        const char* md5;
    } cases[] = {
        {"hangar", "afd6bcd1f75b30e0212785233af32e85"},
        {"rig", "28c024fda4a39049d61bda21414758b1"},
        {"controls", "4e11f8a889041a3e7f3f890df5248bf1"},
        {"beacons", "be84c78b528c4df0f6b69f61e5d624bc"},
        {"workshop", "caf6aa385169a84b4144a82394d54971"},
        {"crate", "29acc34b7ffa6cd9e39827e39b2900a9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        const std::string first = exportScene(c.scene, std::string(c.scene) + "_1.uvk");
        const std::string second = exportScene(c.scene, std::string(c.scene) + "_2.uvk");
        const std::string bytes = golden::fileText(first);
        ASSERT_FALSE(bytes.empty());
        EXPECT_TRUE(bytes == golden::fileText(second));
        EXPECT_EQ(golden::md5sumOf(first), c.md5);
    }
}

// "GROUP class" for each attached node and "class" for each transform node, once each.
std::set<std::string> contentKinds(const uvk_test::File& file) {
    std::set<std::string> kinds;
    for (const auto& node : file.nodes)
        kinds.insert(node.className);
    for (const auto& group : file.groups)
        for (const auto& node : group.nodes)
            kinds.insert(group.name + " " + node.className);
    return kinds;
}

const uvk_test::AttachedNode* attached(const uvk_test::File& file, const std::string& className,
                                       const std::string& name = {}) {
    for (const auto& group : file.groups)
        for (const auto& node : group.nodes)
            if (node.className == className && (name.empty() || node.name == name))
                return &node;
    return nullptr;
}

const uvk_test::HierarchyNode* transform(const uvk_test::File& file, const std::string& className) {
    const auto found = std::find_if(file.nodes.begin(), file.nodes.end(),
                                    [&](const auto& node) { return node.className == className; });
    return found == file.nodes.end() ? nullptr : &*found;
}

const uvk_test::Material* material(const uvk_test::File& file, const std::string& shader) {
    const auto& all = file.root.materials;
    const auto found = std::find_if(all.begin(), all.end(), [&](const auto& m) { return m.materialName == shader; });
    return found == all.end() ? nullptr : &*found;
}

// Model axes: a host point (x, y, z) is (x, z, -y).
void hangarHolds(const uvk_test::File& file) {
    const uvk_test::Material* hull = material(file, "hull");
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->vertexFormat[4], 2) << "first UV set";
    EXPECT_EQ(hull->vertexFormat[5], 2) << "second UV set";
    EXPECT_EQ(hull->vertexFormat[2], 3) << "tangents of the normal map";
    EXPECT_NE(material(file, "glass"), nullptr);
    const uvk_test::AttachedNode* pool = attached(file, "model::RenderNode", "Pool");
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->waterMask, 1u);
    const uvk_test::AttachedNode* spot = attached(file, "model::LightNode", "Spot");
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->spot, 1);
    EXPECT_NE(attached(file, "model::LightNode", "Lamp"), nullptr);
    EXPECT_NE(attached(file, "model::Connector", "Hatch"), nullptr);
    EXPECT_EQ(attached(file, "model::Connector", "Bounds"), nullptr);
    const uvk_test::AttachedNode* rail = attached(file, "model::SegmentsNode", "Rail");
    ASSERT_NE(rail, nullptr);
    EXPECT_EQ(rail->segments.size(), 3u);
    EXPECT_THAT(std::vector<double>(file.root.boxes.begin(), file.root.boxes.begin() + 6),
                ::testing::ElementsAre(-50, 0, -60, 50, 40, 60));
}

// Triangles of the render nodes of that name.
std::size_t triangles(const uvk_test::File& file, const std::string& name) {
    std::size_t count = 0;
    if (const uvk_test::Group* group = file.group("RENDER_NODES"))
        for (const auto& node : group->nodes)
            if (node.name == name && node.indices)
                count += node.indices->values.size() / 3;
    return count;
}

void workshopHolds(const uvk_test::File& file) {
    const uvk_test::Material* wood = material(file, "wood");
    ASSERT_NE(wood, nullptr);
    ASSERT_EQ(wood->textures.size(), 1u);
    EXPECT_EQ(wood->textures[0].second.name, "planks");
    EXPECT_EQ(triangles(file, "Crate01"), 12u);
    EXPECT_NE(attached(file, "model::LightNode", "Lamp01"), nullptr);
    const uvk_test::AttachedNode* rope = attached(file, "model::SegmentsNode", "Rope01");
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(rope->segments.size(), 2u);
    EXPECT_NE(attached(file, "model::Connector", "Marker01"), nullptr);
}

void crateHolds(const uvk_test::File& file) {
    EXPECT_NE(material(file, "wood"), nullptr);
    EXPECT_NE(material(file, "metal"), nullptr);
    EXPECT_EQ(triangles(file, "Box01"), 12u) << "the planks' and the bands' faces";
    const uvk_test::AttachedNode* rails = attached(file, "model::SegmentsNode", "Rails");
    ASSERT_NE(rails, nullptr);
    EXPECT_EQ(rails->segments.size(), 2u);
    EXPECT_EQ(attached(file, "model::Connector", "Bounds"), nullptr);
    EXPECT_THAT(std::vector<double>(file.root.boxes.begin(), file.root.boxes.begin() + 6),
                ::testing::ElementsAre(-40, 0, -40, 40, 80, 40));
}

void rigHolds(const uvk_test::File& file) {
    const uvk_test::AttachedNode* arm = attached(file, "model::SkinNode", "Arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->controls.size(), 3u) << "its own bone and the two of the skin";
    ASSERT_TRUE(arm->box.has_value());
    EXPECT_THAT(*arm->box, ::testing::Pointwise(::testing::FloatNear(1e-4f),
                                                std::array<float, 6>{-5, 90, -10, 50, 110, 10}));
}

void controlsHold(const uvk_test::File& file) {
    const uvk_test::HierarchyNode* hatch = transform(file, "model::ArgAnimationNode");
    ASSERT_NE(hatch, nullptr);
    ASSERT_EQ(hatch->positionChannels.size(), 1u);
    EXPECT_EQ(hatch->positionChannels[0].argument, 1u);
    ASSERT_EQ(hatch->rotationChannels.size(), 1u);
    EXPECT_EQ(hatch->rotationChannels[0].keys.size(), 2u) << "the halfway key lies on the turn and is reduced";
    const uvk_test::HierarchyNode* beacon = transform(file, "model::ArgVisibilityNode");
    ASSERT_NE(beacon, nullptr);
    ASSERT_EQ(beacon->visibility.size(), 1u);
    EXPECT_EQ(beacon->visibility[0].argument, 2u);
    EXPECT_THAT(beacon->visibility[0].ranges, ::testing::ElementsAre(std::pair<double, double>(0.2, 0.8)));
    const uvk_test::HierarchyNode* lods = transform(file, "model::LodNode");
    ASSERT_NE(lods, nullptr);
    EXPECT_THAT(lods->lodRanges, ::testing::ElementsAre(std::pair<double, double>(0, 2500),
                                                        std::pair<double, double>(2500, 160000)));
    const uvk_test::AttachedNode* counter = attached(file, "model::NumberNode");
    ASSERT_NE(counter, nullptr);
    ASSERT_FALSE(counter->numbers.empty());
    EXPECT_EQ(counter->numbers[0].size(), 2u);
}

void beaconsHold(const uvk_test::File& file) {
    const uvk_test::AttachedNode* glow = attached(file, "model::FakeOmniLightsNode", "Glow");
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->lights.size(), 1u);
    const uvk_test::AttachedNode* edge = attached(file, "model::FakeSpotLightsNode", "Edge");
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->lights.size(), 4u);
    const uvk_test::AttachedNode* sprites = attached(file, "model::AnimatedFakeOmniLightsNode", "Sprites");
    ASSERT_NE(sprites, nullptr);
    EXPECT_EQ(sprites->lights.size(), 2u);
    EXPECT_EQ(sprites->animationArgument, 5u);
    EXPECT_FALSE(sprites->samples.empty());
}

TEST_F(GoldenExport, FilesReadBackWithEveryKindOfContent) {
    const struct {
        const char* scene;
        std::set<std::string> kinds;
        void (*holds)(const uvk_test::File&);
    } cases[] = {
        {"hangar",
         {"RENDER_NODES model::RenderNode", "SHELL_NODES model::ShellNode", "SHELL_NODES model::SegmentsNode",
          "LIGHT_NODES model::LightNode", "CONNECTORS model::Connector"},
         hangarHolds},
        {"rig", {"RENDER_NODES model::SkinNode", "model::Bone"}, rigHolds},
        {"controls",
         {"model::ArgAnimationNode", "model::ArgVisibilityNode", "model::LodNode", "RENDER_NODES model::NumberNode",
          "RENDER_NODES model::RenderNode"},
         controlsHold},
        {"beacons",
         {"RENDER_NODES model::FakeOmniLightsNode", "RENDER_NODES model::FakeSpotLightsNode",
          "RENDER_NODES model::AnimatedFakeOmniLightsNode"},
         beaconsHold},
        {"workshop",
         {"RENDER_NODES model::RenderNode", "LIGHT_NODES model::LightNode", "SHELL_NODES model::SegmentsNode",
          "CONNECTORS model::Connector"},
         workshopHolds},
        {"crate", {"RENDER_NODES model::RenderNode", "SHELL_NODES model::ShellNode", "SHELL_NODES model::SegmentsNode"},
         crateHolds},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        uvk_test::File file;
        ASSERT_NO_THROW(file = uvk_test::readFile(uvk_test::loadBytes(exportScene(c.scene, "out.uvk"))));
        EXPECT_THAT(contentKinds(file), IsSupersetOf(c.kinds));
        c.holds(file);
    }
}

}  // namespace
