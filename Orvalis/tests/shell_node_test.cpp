/*
 * Tests the shell node family: ShellNode with indexed vertex geometry, SegmentsNode with line
 * segments, and ShellSkinNode, whose control slots are its bones. The cases cover emptiness and
 * empty boxes, transforms that move positions, setGeometry's check that the vertices fit the
 * format, and removal of degenerate faces or very short segments. They also show how the skin
 * variant differs: it refuses transforms, is not animated, stores its box as given and reports no
 * arguments.
 */
#include <gtest/gtest.h>

#include <vector>

#include "nodes/arg_animation_node.h"
#include "nodes/shell_node.h"
#include "nodes/transform_node.h"
#include "test_meshes.h"
#include "test_nodes.h"

namespace {

using model::Position0;
using model::Segment;
using test::floats;

TEST(ShellNode, NewShellIsEmpty) {
    auto shell = test::make<model::ShellNode>();
    EXPECT_TRUE(shell->isEmpty());
    EXPECT_EQ(shell->getBoundingBox(), model::kEmptyBox);
    EXPECT_EQ(shell->removeDegenerateFaces(), 0u);
    // A plain shell has one control slot, even with no geometry.
    EXPECT_EQ(shell->getNumControlNodes(), 1u);
}

TEST(ShellNode, TransformUsesSlotZeroWhateverIsAsked) {
    auto shell = test::make<model::ShellNode>();
    shell->vertices = test::vertices({{Position0, 3, {1, 1, 1}}});
    // Asked for slot 3, the shell still applies the matrix and returns true: a translation of 1 in
    // x moves (1,1,1) to (2,1,1).
    EXPECT_TRUE(shell->applyTransform(3, osg::Matrixd::translate(1, 0, 0)));
    EXPECT_EQ(floats(shell->vertices.getAttribute(Position0).data), (std::vector<float>{2, 1, 1}));

    shell->vertices = test::vertices({{Position0, 4, {0, 0, 0, 0, 5, 5, 5, 1}}});
    EXPECT_TRUE(shell->applyTransform(1, osg::Matrixd::translate(1, 0, 0)));
    EXPECT_EQ(floats(shell->vertices.getAttribute(Position0).data), (std::vector<float>{1, 0, 0, 0, 5, 5, 5, 1}));
    EXPECT_EQ(shell->getBoundingBox(), (model::BoundingBox{1, 0, 0, 1, 0, 0}));
}

TEST(ShellNode, SetGeometryNeedsTheFormat) {
    auto shell = test::make<model::ShellNode>();
    const auto f = test::format({{Position0, 3}, {model::Normal0, 3}});
    // The vertices lack the Normal0 attribute the format asks for, so nothing is taken: the shell
    // stays empty and keeps the default format.
    shell->setGeometry(f, test::vertices({{Position0, 3, {0, 0, 0}}}), model::Indices(5, {0, 0, 0}));
    EXPECT_TRUE(shell->isEmpty());
    EXPECT_TRUE(shell->vertexFormat.equals(model::VertexFormat()));

    // An empty format with empty data also leaves the shell empty.
    shell->setGeometry(model::VertexFormat(), model::Vertices(), model::Indices());
    EXPECT_TRUE(shell->isEmpty());

    const auto v = test::vertices({{Position0, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}}, {model::Normal0, 3, {0, 0, 1, 0, 0, 1, 0, 0, 1}}});
    // With matching attributes the geometry is taken; of the triangles (0,1,2) and (0,0,1), the
    // second repeats vertex 0 and is the one face removed.
    shell->setGeometry(f, v, model::Indices(5, {0, 1, 2, 0, 0, 1}));
    EXPECT_FALSE(shell->isEmpty());
    EXPECT_TRUE(shell->vertexFormat.equals(f));
    EXPECT_EQ(shell->removeDegenerateFaces(), 1u);
}

TEST(SegmentsNode, CleanUpErasesPointSegments) {
    auto node = test::make<model::SegmentsNode>();
    EXPECT_TRUE(node->isEmpty());
    EXPECT_EQ(node->getBoundingBox(), model::kEmptyBox);
    // This segment is 0.000005 long and is removed; one 0.00002 long below survives, so the length
    // cutoff lies between the two.
    const Segment point{{0, 0, 0}, {0, 0, 0.000005f}};
    const Segment line{{0, 0, 0}, {1, 0, 0}};
    node->setSegments({point, line});
    EXPECT_EQ(node->removeDegenerateFaces(), 1u);
    ASSERT_EQ(node->segments.size(), 1u);
    EXPECT_EQ(node->segments[0].to, osg::Vec3f(1, 0, 0));

    // Both copies of the short segment go and the 0.00002 one stays, leaving two of four.
    node->setSegments({point, point, line, {{0, 0, 0}, {0, 0, 0.00002f}}});
    EXPECT_EQ(node->removeDegenerateFaces(), 2u);
    EXPECT_EQ(node->segments.size(), 2u);
}

TEST(SegmentsNode, TransformAndBoxCoverBothEnds) {
    auto node = test::make<model::SegmentsNode>();
    // The box is the min and max over both ends of every segment: x from -1 to 1, y from 0 to 5, z
    // from 0 to 3.
    node->setSegments({{{0, 0, 0}, {1, 2, 3}}, {{-1, 5, 0}, {0, 0, 0}}});
    EXPECT_EQ(node->getBoundingBox(), (model::BoundingBox{-1, 0, 0, 1, 5, 3}));
    // Slot 9 is accepted like any other, and both ends of each segment move by (1,1,1).
    EXPECT_TRUE(node->applyTransform(9, osg::Matrixd::translate(1, 1, 1)));
    EXPECT_EQ(node->segments[0].to, osg::Vec3f(2, 3, 4));
    EXPECT_EQ(node->segments[1].from, osg::Vec3f(0, 6, 1));
}

TEST(ShellSkinNode, BonesAreItsSlotsAndItIsNeverMoved) {
    test::TreeGuard guard;
    auto shell = test::make<model::ShellSkinNode>();
    // The number of control slots follows the size of bones rather than being fixed at one.
    shell->bones.resize(2, nullptr);
    EXPECT_EQ(shell->getNumControlNodes(), 2u);
    auto bone = test::make<model::Bone>(osg::Matrixd());
    shell->setControlNode(1, bone);
    EXPECT_EQ(shell->getControlNode(1).get(), bone.get());
    // A plain Node is not stored as a bone, so slot 0 stays empty.
    shell->setControlNode(0, test::make<model::Node>());
    EXPECT_FALSE(shell->getControlNode(0));
    // A slot past the end of bones throws out_of_range.
    EXPECT_THROW(shell->getControlNode(2), std::out_of_range);
    // Bones are set through the slots, and the single controlNode field stays unset.
    EXPECT_FALSE(shell->controlNode);

    shell->vertices = test::vertices({{Position0, 3, {1, 1, 1}}});
    // applyTransform returns false and leaves the positions as they were.
    EXPECT_FALSE(shell->applyTransform(0, osg::Matrixd::translate(1, 0, 0)));
    EXPECT_EQ(floats(shell->vertices.getAttribute(Position0).data), (std::vector<float>{1, 1, 1}));
    EXPECT_FALSE(shell->isAnimated());
}

TEST(ShellSkinNode, BoxIsStoredUnchangedAndDamageIsNotReported) {
    auto shell = test::make<model::ShellSkinNode>();
    // Each call stores the box as given, with no merging: after the empty box and then a unit box,
    // the field holds the unit box.
    shell->setBoundingBox(model::kEmptyBox);
    shell->setBoundingBox({0, 0, 0, 1, 1, 1});
    EXPECT_EQ(shell->boundingBox, (model::BoundingBox{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(shell->getVersion(), 0u);
    // A damage argument is set, yet forEachArgument visits nothing.
    shell->damageArgument = 4;
    int calls = 0;
    shell->forEachArgument([&](uint32_t) { ++calls; });
    EXPECT_EQ(calls, 0);
    shell->indexData = model::Indices(5, {0, 0, 1, 0, 1, 2});
    // Six indices make two faces; the first, (0,0,1), is degenerate and is removed, and the box
    // computed from the three vertices is (0,0,0) to (1,1,0).
    EXPECT_EQ(shell->getNumFaces(), 2u);
    shell->vertices = test::vertices({{Position0, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}}});
    EXPECT_EQ(shell->removeDegenerateFaces(), 1u);
    EXPECT_EQ(shell->getBoundingBox(), (model::BoundingBox{0, 0, 0, 1, 1, 0}));
}

}  // namespace
