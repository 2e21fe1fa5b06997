/*
 * Tests `convertRenderNodesToShells`, which replaces render nodes carrying a `material` string
 * property with collision shells on the root. The fixture's `mesh` helper builds a one-triangle
 * node with positions, normals and texture coordinates under a shared control node, optionally
 * adding that marker. The tests check which nodes convert, and what a plain shell or a skin shell
 * keeps. They also check the order left in the render list after removals.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model_builders.h"
#include "properties.h"
#include "utils/collision_shells.h"

namespace {

using model::Normal0;
using model::Position0;
using model::TexCoord0;
using test::floats;

class CollisionShellsTest : public ::testing::Test {
protected:
    template <class T = model::RenderNode>
    model::Ref<T> mesh(bool marked, uint8_t positionSize = 4) {
        model::Vertices v;
        v[Position0].size = positionSize;
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < positionSize; ++k)
                v[Position0].data.push_back(k == 3 ? 0.0f : static_cast<float>(10 * i + k));
        // Normals are (0,0,1), (0,1,0) and (1,0,0) at three floats each. Texture coordinates are
        // two floats per vertex.
        v[Normal0] = {{0, 0, 1, 0, 1, 0, 1, 0, 0}, 3};
        v[TexCoord0] = {{0, 0, 1, 0, 0, 1}, 2};
        auto m = test::material(test::format({{Position0, positionSize}, {Normal0, 3}, {TexCoord0, 2}}));
        auto node = b.render<T>(m, v, {0, 1, 2}, control);
        node->setName("hull");
        // The string property named `material` is the marker that makes the node a shell
        // candidate.
        if (marked)
            node->getProperties().push_back(
                model::ClassRegistry::instance().create<model::StringProperty>("material", "steel"));
        return node;
    }

    test::ModelBuilder b;
    model::Ref<model::Node> control = b.child(b.top, test::make<model::Node>());
};

TEST_F(CollisionShellsTest, MarkedRenderNodeBecomesAShellOfPositionsAndNormals) {
    auto render = mesh(true);
    // An extra float property is added to show that the shell drops every property, not just the
    // marker.
    render->getProperties().push_back(model::ClassRegistry::instance().create<model::FloatProperty>("mass", 2.0f));
    model::convertRenderNodesToShells(b.root.get());

    EXPECT_TRUE(b.root->renderNodes.empty());
    ASSERT_EQ(b.root->shellNodes.size(), 1u);
    auto* shell = dynamic_cast<model::ShellNode*>(b.root->shellNodes[0].get());
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->root, b.root.get());
    EXPECT_EQ(shell->getControlNode(0), control);
    // The expected positions are the four-float input with each zero fourth value removed, and the
    // shell's format is narrowed to three.
    EXPECT_EQ(floats(shell->vertices.getAttribute(Position0).data),
              (std::vector<float>{0, 1, 2, 10, 11, 12, 20, 21, 22}));
    EXPECT_EQ(shell->vertices.getAttribute(Position0).size, 3u);
    EXPECT_EQ(floats(shell->vertices.getAttribute(Normal0).data), (std::vector<float>{0, 0, 1, 0, 1, 0, 1, 0, 0}));
    // A plain shell keeps only positions and normals; texture coordinates are left behind.
    EXPECT_FALSE(shell->vertices.findAttribute(TexCoord0));
    EXPECT_TRUE(shell->vertexFormat.equals(test::format({{Position0, 3}, {Normal0, 3}})));
    EXPECT_EQ(test::list(shell->indexData.indices), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_STREQ(shell->getName(), "");
    EXPECT_TRUE(shell->getProperties().empty());
}

TEST_F(CollisionShellsTest, RenderNodesThatCannotBeShellsStay) {
    auto unmarked = mesh(false);
    // This node is marked, but its positions are three floats wide, and the test expects it to
    // stay a render node.
    auto threeFloatPositions = mesh(true, 3);
    auto noNormals = mesh(true);
    // Only the format's normal slot is zeroed, while the vertex data still holds normals. The node
    // is still expected to stay, so the check goes by the material's format.
    static_cast<model::PropertiesSet&>(*noNormals->material).vertexFormat[Normal0] = 0;
    // A marked `NumberNode` is expected to stay as it is too.
    auto number = mesh<model::NumberNode>(true);
    model::convertRenderNodesToShells(b.root.get());
    EXPECT_TRUE(b.root->shellNodes.empty());
    ASSERT_EQ(b.root->renderNodes.size(), 4u);
    EXPECT_EQ(b.root->renderNodes[0], unmarked);
    EXPECT_EQ(b.root->renderNodes[1], threeFloatPositions);
    EXPECT_EQ(b.root->renderNodes[2], noNormals);
    EXPECT_EQ(b.root->renderNodes[3], number);
}

TEST_F(CollisionShellsTest, MarkedSkinBecomesAShellSkinWithAllItsData) {
    auto skin = mesh<model::SkinNode>(true);
    auto bone = test::make<model::Bone>(osg::Matrixd());
    b.child(b.top, bone);
    // There are two bone slots but only slot 1 is set, so the shell must carry slot 0 through as
    // null.
    skin->setBoneCount(2);
    skin->setControlNode(1, bone);
    skin->setDamageArgument(0, 12);
    skin->setBoundingBox({0, 1, 2, 20, 21, 22});
    const auto format = static_cast<const model::PropertiesSet&>(*skin->material).vertexFormat;
    model::convertRenderNodesToShells(b.root.get());

    EXPECT_TRUE(b.root->renderNodes.empty());
    ASSERT_EQ(b.root->shellNodes.size(), 1u);
    auto* shell = dynamic_cast<model::ShellSkinNode*>(b.root->shellNodes[0].get());
    ASSERT_TRUE(shell);
    // Unlike a plain shell, the skin shell keeps the full format, so texture coordinates come
    // along with positions.
    EXPECT_TRUE(shell->vertexFormat.equals(format));
    EXPECT_EQ(floats(shell->vertices.getAttribute(Position0).data), floats(skin->vertices.getAttribute(Position0).data));
    EXPECT_EQ(floats(shell->vertices.getAttribute(TexCoord0).data), floats(skin->vertices.getAttribute(TexCoord0).data));
    EXPECT_EQ(test::list(shell->indexData.indices), (std::vector<uint32_t>{0, 1, 2}));
    ASSERT_EQ(shell->bones.size(), 2u);
    EXPECT_EQ(shell->bones[0], nullptr);
    EXPECT_EQ(shell->getControlNode(1), bone);
    EXPECT_EQ(shell->damageArgument, 12u);
    EXPECT_EQ(shell->boundingBox, (model::BoundingBox{0, 1, 2, 20, 21, 22}));
    EXPECT_TRUE(shell->getProperties().empty());
}

TEST_F(CollisionShellsTest, ConvertedNodesLeaveTheRenderListLastEntryFirst) {
    // The list order is a, b, c, d, e, with only a and c marked. Converted nodes are removed by
    // moving the list's last entry into their slot.
    auto a = mesh(true);
    auto keptB = mesh(false);
    auto c = mesh(true);
    auto keptD = mesh(false);
    auto keptE = mesh(false);
    model::convertRenderNodesToShells(b.root.get());
    // a's slot takes e, then c's slot takes d.
    ASSERT_EQ(b.root->renderNodes.size(), 3u);
    EXPECT_EQ(b.root->renderNodes[0], keptE);
    EXPECT_EQ(b.root->renderNodes[1], keptB);
    EXPECT_EQ(b.root->renderNodes[2], keptD);
    ASSERT_EQ(b.root->shellNodes.size(), 2u);
    // Each shell comes from a three-vertex mesh.
    EXPECT_EQ(static_cast<model::ShellNode&>(*b.root->shellNodes[0]).vertices.getVertexCount(), 3u);
}

}  // namespace
