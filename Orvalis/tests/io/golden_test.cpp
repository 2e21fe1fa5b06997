// The writer's bytes against small files laid out by hand (data/make_golden.py describes each field).
#include <gtest/gtest.h>

#include "nodes/light_node.h"
#include "nodes/shell_node.h"
#include "writer_fixture.h"

namespace {

using test::make;

// Reads a reference file from the directory named by KX_TEST_DATA_DIR so each test can compare the
// writer's output with it byte for byte.
std::vector<std::uint8_t> golden(const char* name) {
    return uvk_test::loadBytes(std::string(KX_TEST_DATA_DIR) + "/" + name);
}

// Builds a material whose material name is "default" and whose vertex format sets slot 0 to 3, so
// the golden files need only that one vertex channel.
kx::Ptr<model::PropertiesSet> positionMaterial(const char* name) {
    auto material = test::makeMaterial(name);
    material->setMaterialName("default");
    material->vertexFormat[0] = 3;
    return material;
}

// A root with nothing attached is the smallest file the writer produces, and it fixes the header
// layout.
TEST(GoldenFiles, EmptyRoot) {
    auto root = make<model::RootNode>();
    EXPECT_EQ(test::writeModel(*root), golden("empty_root.uvk"));
}

TEST(GoldenFiles, OneRenderNodeWithOneMaterial) {
    test::ModelFixture m;
    m.top->setName("body");
    auto material = positionMaterial("steel");
    // The texture name is given in mixed case here, while the hand-made file holds it lower-cased,
    // as the reader test further down confirms.
    material->getTexture(0).name = "Hull.DDS";
    material->textureChannels[0] = 0;
    m.addRenderNode("hull", material);
    EXPECT_EQ(test::writeModel(*m.root), golden("one_render_node.uvk"));
}

TEST(GoldenFiles, OneOfEachAttachedKind) {
    test::ModelFixture m;
    auto connector = make<model::Connector>();
    connector->setName("hook");
    connector->controlNode = m.top;
    m.root->connectors.push_back(connector);

    auto shell = make<model::ShellNode>();
    shell->setName("shell");
    shell->controlNode = m.top;
    model::VertexFormat format;
    format[0] = 3;
    shell->setGeometry(format, test::ModelFixture::triangle(),
                       model::Indices(model::PrimitiveKind::Triangles, {0, 1, 2}));
    m.root->addShellNode(shell);

    auto light = make<model::LightNode>();
    light->setName("lamp");
    light->controlNode = m.top;
    m.root->lightNodes.push_back(light);

    m.addRenderNode("mesh", positionMaterial("paint"));
    // The four attached kinds are added in the order connector, shell, light, render node, and the
    // file must match that layout exactly.
    EXPECT_EQ(test::writeModel(*m.root), golden("one_of_each.uvk"));
}

// The reader against bytes that no writer made.
TEST(GoldenFiles, ReaderReadsTheHandMadeFiles) {
    const uvk_test::File empty = uvk_test::readFile(golden("empty_root.uvk"));
    // The reader must report version 3 and find no groups in a root-only file.
    EXPECT_EQ(empty.root.version(), 3u);
    EXPECT_TRUE(empty.groups.empty());

    const uvk_test::File one = uvk_test::readFile(golden("one_render_node.uvk"));
    ASSERT_EQ(one.root.materials.size(), 1u);
    EXPECT_EQ(one.root.materials[0].textures.at(0).second.name, "hull.dds");
    EXPECT_EQ(one.nodes.at(0).name, "body");
    EXPECT_EQ(one.group("RENDER_NODES")->nodes.at(0).indices->values, (std::vector<std::uint32_t>{0, 1, 2}));

    const uvk_test::File each = uvk_test::readFile(golden("one_of_each.uvk"));
    std::vector<std::string> classes;
    for (const uvk_test::Group& group : each.groups)
        classes.push_back(group.nodes.at(0).className);
    // Each hand-made group holds one node, so collecting the class of its first node shows the
    // order of the groups in the file.
    EXPECT_EQ(classes, (std::vector<std::string>{"model::Connector", "model::ShellNode", "model::LightNode",
                                                 "model::RenderNode"}));
    // Entry 5 of the light parameters is specularAmount, which the light record test lists by
    // name, and the hand-made file holds 1.0 there.
    EXPECT_EQ(each.group("LIGHT_NODES")->nodes[0].lightParameters.at(5).floats, std::vector<float>{1.0f});
}

}  // namespace
