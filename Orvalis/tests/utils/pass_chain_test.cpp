#include <gtest/gtest.h>

#include "io/10/class_writer10.h"
#include "model_builders.h"
#include "nodes/arg_animation_node.h"
#include "nodes/transform_node.h"
#include "properties.h"
#include "utils/pass_chain.h"
#include "uvk_reader.h"

namespace {

using model::Position0;

uvk_test::File writeAndRead(const model::RootNode& root) {
    model::ClassWriter10 writer;
    kx::vector<std::uint8_t> bytes;
    writer.write(&root, bytes);
    return uvk_test::readFile({bytes.begin(), bytes.end()});
}

// Two triangles of a unit quad, each with its own three vertices.
model::Vertices unweldedQuad() {
    return test::vertices({{Position0, 3, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0}}});
}

class PassChain : public ::testing::Test {
protected:
    kx::Ptr<model::PropertiesSet> namedMaterial() {
        auto m = test::material(test::format({{Position0, 3}}));
        m->setName("stone");
        return m;
    }

    test::ModelBuilder model;
};

TEST_F(PassChain, WeldsMergesAndBoxesAWholeModel) {
    auto moved = model.child(model.top, test::make<model::TransformNode>(osg::Matrixd::translate(10, 0, 0)));
    moved->setName("moved");
    // Equal materials, equal quads under one control: one node, whose copies only de-duplication joins.
    model.render(namedMaterial(), unweldedQuad(), {0, 1, 2, 3, 4, 5}, moved)->setName("a");
    model.render(namedMaterial(), unweldedQuad(), {0, 1, 2, 3, 4, 5}, moved)->setName("b");
    model.shell(test::vertices({{Position0, 3, {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1}}}), {0, 2, 3, 1, 2, 3});
    auto light = test::make<model::LightNode>();
    light->controlNode = model.top;
    auto distance = test::make<model::FloatProperty>();
    distance->value = 2;
    light->distance = distance;
    model.root->lightNodes.push_back(light);

    EXPECT_TRUE(model::runPassChain(model.root.get(), {}).empty());
    const uvk_test::File file = writeAndRead(*model.root);

    ASSERT_EQ(file.root.materials.size(), 1u);
    const uvk_test::Group* render = file.group("RENDER_NODES");
    ASSERT_TRUE(render);
    ASSERT_EQ(render->nodes.size(), 1u);
    const uvk_test::AttachedNode& merged = render->nodes[0];
    EXPECT_EQ(merged.name, "");
    ASSERT_TRUE(merged.vertices && merged.indices);
    EXPECT_EQ(merged.vertices->count, 4u);
    EXPECT_EQ(merged.indices->values.size(), 12u);
    // The second copy's triangles name the first copy's vertices.
    EXPECT_EQ(std::vector<uint32_t>(merged.indices->values.begin(), merged.indices->values.begin() + 6),
              std::vector<uint32_t>(merged.indices->values.begin() + 6, merged.indices->values.end()));
    const uvk_test::Group* shells = file.group("SHELL_NODES");
    ASSERT_TRUE(shells);
    ASSERT_EQ(shells->nodes.size(), 1u);
    EXPECT_EQ(shells->nodes[0].vertices->count, 3u);

    // Model box: the quad moved by 10, and the shell at the top; user box its copy; light box 2 larger.
    const std::array<double, 18> boxes{0, 0, 0, 11, 1, 1, 0, 0, 0, 11, 1, 1, -2, -2, -2, 13, 3, 3};
    EXPECT_EQ(file.root.boxes, boxes);
}

TEST_F(PassChain, BoxesSetByTheSceneStayAndKeysRescaleAfterThem) {
    model.root->boundingBox = {-5, -5, -5, 5, 5, 5};
    model.root->userBoundingBox = {-1, -1, -1, 1, 1, 1};
    auto animated = model::Ref<model::ArgAnimationNode>(
        static_cast<model::ArgAnimationNode*>(model.child(model.top, test::make<model::ArgAnimationNode>()).get()));
    animated->setName("spin");
    animated->positionChannels = {{1, {{0.0, {0, 0, 0}}, {10.0, {0, 1, 0}}}}};
    model.render(namedMaterial(), unweldedQuad(), {0, 1, 2, 3, 4, 5}, animated);

    model::PassChainSettings settings;
    settings.timeScale = 0.5;
    EXPECT_TRUE(model::runPassChain(model.root.get(), settings).empty());
    const uvk_test::File file = writeAndRead(*model.root);

    const std::array<double, 6> bounding{-5, -5, -5, 5, 5, 5};
    const std::array<double, 6> user{-1, -1, -1, 1, 1, 1};
    EXPECT_TRUE(std::equal(bounding.begin(), bounding.end(), file.root.boxes.begin()));
    EXPECT_TRUE(std::equal(user.begin(), user.end(), file.root.boxes.begin() + 6));
    // No light: the empty light box.
    EXPECT_EQ(file.root.boxes[12], double(FLT_MAX));
    EXPECT_EQ(file.root.boxes[17], double(-FLT_MAX));
    bool found = false;
    for (const auto& node : file.nodes) {
        if (node.name == "spin") {
            found = true;
            ASSERT_EQ(node.positionChannels.size(), 1u);
            ASSERT_EQ(node.positionChannels[0].keys.size(), 2u);
            EXPECT_EQ(node.positionChannels[0].keys[1].time, 5.0);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(PassChain, ABonyModelWithoutBoxIsReported) {
    auto bone = model.child(model.top, test::make<model::Bone>(osg::Matrixd()));
    model.render(namedMaterial(), unweldedQuad(), {0, 1, 2, 3, 4, 5}, bone);
    const auto errors = model::runPassChain(model.root.get(), {});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Model has bones so it must have manually set bounding box.");
    EXPECT_FALSE(model::isValidBox(model.root->boundingBox));
}

TEST_F(PassChain, SmoothingSeesTheMeshesBeforeWelding) {
    auto node = model.render(namedMaterial(), unweldedQuad(), {0, 1, 2, 3, 4, 5});
    uint64_t seen = 0;
    model::PassChainSettings settings;
    settings.smoothNormals = [&](model::RootNode* root) {
        EXPECT_EQ(root, model.root.get());
        seen = node->vertices.getVertexCount();
    };
    model::runPassChain(model.root.get(), settings);
    EXPECT_EQ(seen, 6u);
    EXPECT_EQ(node->vertices.getVertexCount(), 4u);
}

TEST_F(PassChain, StepsRunInTheExportOrder) {
    std::vector<std::string> names;
    for (const auto& step : model::passChainSteps())
        names.push_back(step.name);
    EXPECT_EQ(names, (std::vector<std::string>{"optimizeTransformations", "numberNodeConverter", "smoothNormals",
                                               "makeTwoSided", "optimizeTextureChannels", "weldVertices",
                                               "convertRenderNodesToShells", "mergeRenderNodes",
                                               "removeDuplicateVertices", "boxes"}));
}

}  // namespace
