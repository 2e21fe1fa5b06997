/*
 * Tests RenderNode, the mesh node holding vertices, indices, a material and a list of parts, along
 * with NumberNode and SkinNode. The fourth Position0 component of each vertex picks its part.
 * setGeometry rewrites it when it collapses the node to one part, and applyTransform and
 * getBoundingBox select vertices by it. setGeometry refuses input unless a material is set whose
 * format matches the vertices, and without explicit parts it also refuses empty vertices or
 * indices. Arguments are gathered from the node's properties, its material's uniforms and the
 * parts' damage arguments, skipping 0xFFFFFFFF.
 */
#include <gtest/gtest.h>

#include <vector>

#include "class_registry.h"
#include "nodes/arg_animation_node.h"
#include "nodes/render_node.h"
#include "nodes/transform_node.h"
#include "properties.h"
#include "test_meshes.h"
#include "test_nodes.h"

namespace {

using model::Position0;
using model::Ref;
using model::RenderNode;
using test::floats;

// Collects the arguments in the order forEachArgument reports them.
std::vector<uint32_t> arguments(const model::BaseNode& node) {
    std::vector<uint32_t> seen;
    node.forEachArgument([&](uint32_t a) { seen.push_back(a); });
    return seen;
}

// Converts a kx::vector to std::vector so EXPECT_EQ can compare and print it.
std::vector<uint32_t> list(const kx::vector<uint32_t>& v) { return {v.begin(), v.end()}; }

// Format with Position0 as 4 floats per vertex; the fourth float is the part index.
const model::VertexFormat kPosition4 = test::format({{Position0, 4}});

TEST(RenderNode, NewNodeHasOneEmptyPart) {
    auto node = test::make<RenderNode>();
    ASSERT_EQ(node->parts.size(), 1u);
    EXPECT_FALSE(node->parts[0].controlNode);
    // 0xFFFFFFFF marks a part with no damage argument.
    EXPECT_EQ(node->parts[0].damageArgument, 0xFFFFFFFFu);
    EXPECT_EQ(node->parts[0].box, model::kEmptyBox);
    EXPECT_EQ(node->parts[0].extra, 0u);
    EXPECT_EQ(node->waterMask, 0u);
    EXPECT_EQ(node->getVersion(), 0u);
    EXPECT_EQ(node->getNumFaces(), 0u);
    EXPECT_EQ(node->getIndices().kind, 5u);
    EXPECT_FALSE(node->material);
}

TEST(RenderNode, FaceCountsByKind) {
    struct Case {
        uint32_t kind;
        size_t n;
        uint32_t faces;
    };
    // The counts fit these rules: kind 0 gives n faces, kind 1 n/2, kind 2 n−1, kind 5 n/3, kinds
    // 6 and 7 n−2, and kinds 3, 4 and 8 none. For example, kind 5 with 9 indices gives 3 faces.
    const Case cases[] = {
        {0, 4, 4}, {1, 7, 3}, {2, 5, 4}, {5, 9, 3}, {6, 5, 3}, {7, 5, 3}, {3, 6, 0}, {4, 6, 0}, {8, 6, 0},
        // Too short for one primitive: none, never a wrapped count.
        {2, 0, 0}, {6, 1, 0}, {7, 0, 0}, {5, 2, 0},
    };
    auto node = test::make<RenderNode>();
    for (const Case& c : cases) {
        node->getIndices() = model::Indices(c.kind, kx::vector<uint32_t>(c.n, 0));
        EXPECT_EQ(node->getNumFaces(), c.faces) << c.kind << " " << c.n;
    }
}

TEST(RenderNode, SetGeometryLeavesOnePartAndMovesVerticesToIt) {
    test::TreeGuard guard;
    auto node = test::make<RenderNode>();
    node->setMaterial(test::material(kPosition4));
    auto control = test::make<model::Node>();
    // Three parts before the call. Only part 0 survives; it keeps its control node, but its damage
    // argument is reset.
    node->parts.resize(3);
    node->parts[0].controlNode = control;
    node->parts[0].damageArgument = 8;
    // The positions end in part indices 0, 1 and 2. After the call every fourth component is 0,
    // the index of the only remaining part.
    const auto v = test::vertices({{Position0, 4, {0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 2}}});
    node->setGeometry(v, model::Indices(5, {0, 1, 2}));
    ASSERT_EQ(node->parts.size(), 1u);
    EXPECT_EQ(node->parts[0].controlNode.get(), control.get());
    EXPECT_EQ(node->parts[0].damageArgument, 0xFFFFFFFFu);
    EXPECT_EQ(floats(node->getVertices().getAttribute(Position0).data),
              (std::vector<float>{0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(list(node->getIndices().indices), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(node->getNumFaces(), 1u);

    // With no parts at all, setGeometry still creates the one part.
    node->parts.clear();
    node->setGeometry(v, model::Indices(5, {0, 1, 2}));
    EXPECT_EQ(node->parts.size(), 1u);
}

TEST(RenderNode, SetGeometryRefusals) {
    const auto v4 = test::vertices({{Position0, 4, {0, 0, 0, 0}}});
    const auto v3 = test::vertices({{Position0, 3, {0, 0, 0}}});
    const model::Indices one(5, {0, 0, 0});
    auto node = test::make<RenderNode>();
    node->parts.resize(3);
    node->setGeometry(v4, one);  // no material
    EXPECT_EQ(node->parts.size(), 3u);
    node->setMaterial(test::material(kPosition4));
    // Each of these calls is refused for a different reason: empty indices, empty vertices, and
    // 3-component positions that do not match the material's 4.
    node->setGeometry(v4, model::Indices(5, {}));
    node->setGeometry(model::Vertices(), one);
    node->setGeometry(v3, one);
    // Refused calls change nothing: the three parts stay and the mesh remains empty.
    EXPECT_EQ(node->parts.size(), 3u);
    EXPECT_TRUE(node->getVertices().empty());
    EXPECT_TRUE(node->getIndices().indices.empty());
}

TEST(RenderNode, SetGeometryWithPartsTakesControlIndicesAsGiven) {
    test::TreeGuard guard;
    auto node = test::make<RenderNode>();
    const auto v = test::vertices({{Position0, 4, {0, 0, 0, 1}}});
    RenderNode::Parts parts(2);
    parts[1].controlNode = test::make<model::Node>();
    node->setGeometry(v, model::Indices(1, {}), parts);
    EXPECT_EQ(node->parts.size(), 1u);  // no material: refused
    node->setMaterial(test::material(kPosition4));
    // With explicit parts, the part count comes from the given list and the fourth component stays
    // as given (1 here). Empty kind-1 indices are accepted.
    node->setGeometry(v, model::Indices(1, {}), parts);
    ASSERT_EQ(node->parts.size(), 2u);
    EXPECT_EQ(node->parts[1].controlNode.get(), parts[1].controlNode.get());
    EXPECT_EQ(node->getVertices().getAttribute(Position0).data[3], 1.0f);
    EXPECT_EQ(node->getIndices().kind, 1u);
    // Passing the node's own members back in must leave the two parts intact.
    node->setGeometry(node->getVertices(), node->getIndices(), node->parts);
    EXPECT_EQ(node->parts.size(), 2u);
}

TEST(RenderNode, PartIndexOutOfRangeThrows) {
    auto node = test::make<RenderNode>();
    // With one part, index 1 is out of range for every part accessor.
    EXPECT_THROW(node->getControlNode(1), std::out_of_range);
    EXPECT_THROW(node->setControlNode(1, {}), std::out_of_range);
    EXPECT_THROW(node->getDamageArgument(1), std::out_of_range);
    EXPECT_THROW(node->setDamageArgument(1, 3), std::out_of_range);
    node->setDamageArgument(0, 3);
    EXPECT_EQ(node->getDamageArgument(0), 3u);
}

TEST(RenderNode, RemoveDegenerateFaces) {
    auto node = test::make<RenderNode>();
    kx::vector<float> positions;
    // Vertex i sits at (i, i*i, i%3), so all 13 positions differ and only repeated indices can
    // make a face degenerate.
    for (int i = 0; i < 13; ++i)
        positions.insert(positions.end(), {float(i), float(i * i), float(i % 3)});
    node->getVertices()[Position0] = {positions, 3};
    // Faces (3,3,4) and (8,9,8) repeat an index and are dropped. The other three faces stay, and
    // no vertex is removed.
    node->getIndices() = model::Indices(5, {0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 8, 10, 11, 12});
    EXPECT_EQ(node->removeDegenerateFaces(), 2u);
    EXPECT_EQ(list(node->getIndices().indices), (std::vector<uint32_t>{0, 1, 2, 5, 6, 7, 10, 11, 12}));
    EXPECT_EQ(node->getVertices().getVertexCount(), 13u);

    // This time (3,3,4) and (4,5,4) are dropped, keeping (0,1,2) and (6,7,8).
    node->getIndices().indices = {0, 1, 2, 3, 3, 4, 4, 5, 4, 6, 7, 8};
    EXPECT_EQ(node->removeDegenerateFaces(), 2u);
    EXPECT_EQ(list(node->getIndices().indices), (std::vector<uint32_t>{0, 1, 2, 6, 7, 8}));

    // Kind 6 with {1,1,1} removes nothing. With no parts, nothing is removed even for kind 5, and
    // the three indices stay.
    node->getIndices().kind = 6;
    node->getIndices().indices = {1, 1, 1};
    EXPECT_EQ(node->removeDegenerateFaces(), 0u);
    node->getIndices().kind = 5;
    node->parts.clear();
    EXPECT_EQ(node->removeDegenerateFaces(), 0u);
    EXPECT_EQ(node->getIndices().indices.size(), 3u);
}

TEST(RenderNode, WaterMaskRaisesTheVersionOnly) {
    auto node = test::make<RenderNode>();
    // Setting 0 on a new node keeps version 0. A nonzero mask raises it to 1, and clearing the
    // mask later does not lower it.
    node->setWaterMask(0);
    EXPECT_EQ(node->getVersion(), 0u);
    node->setWaterMask(1);
    EXPECT_EQ(node->getVersion(), 1u);
    node->setWaterMask(0);
    EXPECT_EQ(node->getVersion(), 1u);
    EXPECT_EQ(node->waterMask, 0u);
}

TEST(RenderNode, ArgumentsOfPropertiesMaterialAndParts) {
    auto& registry = model::ClassRegistry::instance();
    auto node = test::make<RenderNode>();
    // Part 1 keeps the default 0xFFFFFFFF and adds nothing.
    node->parts.resize(3);
    node->parts[0].damageArgument = 3;
    node->parts[2].damageArgument = 5;
    EXPECT_EQ(arguments(*node), (std::vector<uint32_t>{3, 5}));

    auto own = registry.create<model::ArgumentProperty>();
    own->argument = 1;
    node->getProperties().push_back(own);
    auto material = test::material(kPosition4);
    auto uniform = registry.create<model::AnimatedVec4fProperty>();
    uniform->argument = 2;
    material->getUniforms().push_back(uniform);
    node->setMaterial(material);
    // The node's own argument property and the material's animated uniform are now reported too,
    // ahead of the damage arguments.
    EXPECT_EQ(arguments(*node), (std::vector<uint32_t>{1, 2, 3, 5}));
}

TEST(NumberNode, ArgumentsAddEveryDigitsWords) {
    auto node = test::make<model::NumberNode>();
    EXPECT_EQ(node->getType(), 23u);
    EXPECT_TRUE(node->digits.empty());
    node->parts[0].damageArgument = 4;
    node->digits.resize(2);
    // Each digit entry holds two argument slots, and slots set to 0xFFFFFFFF are skipped. The
    // digits therefore add 7, 9, 10 and 11 after the part's 4.
    node->digits[0].push_back({7, 0.5f, 0xFFFFFFFFu, 0.0f});
    node->digits[1].push_back({0xFFFFFFFFu, 0.0f, 9, 1.0f});
    node->digits[1].push_back({10, 0.0f, 11, 1.0f});
    EXPECT_EQ(arguments(*node), (std::vector<uint32_t>{4, 7, 9, 10, 11}));
    // The clone copies the digit lists along with the node.
    Ref<model::INode> copy = node->clone();
    EXPECT_EQ(static_cast<model::NumberNode&>(*copy).digits[1].size(), 2u);
}

TEST(RenderNode, ApplyTransformMovesTheVerticesOfThatPart) {
    auto node = test::make<RenderNode>();
    // Two vertices: one in part 0 at the origin and one in part 1 at (1,1,1).
    node->getVertices() = test::vertices({{Position0, 4, {0, 0, 0, 0, 1, 1, 1, 1}}});
    // Only the part 1 vertex moves, its z going from 1 to 6. That part's box becomes the single
    // point (1,1,6).
    EXPECT_TRUE(node->applyTransform(1, osg::Matrixd::translate(0, 0, 5)));
    EXPECT_EQ(floats(node->getVertices().getAttribute(Position0).data), (std::vector<float>{0, 0, 0, 0, 1, 1, 6, 1}));
    EXPECT_EQ(node->getBoundingBox(1), (model::BoundingBox{1, 1, 6, 1, 1, 6}));
}

TEST(RenderNode, CopySharesMaterialAndControlsAndCopiesTheMesh) {
    test::TreeGuard guard;
    auto node = test::make<RenderNode>();
    auto material = test::material(kPosition4);
    node->setMaterial(material);
    node->parts[0].controlNode = test::make<model::Node>();
    node->getVertices() = test::vertices({{Position0, 4, {0, 0, 0, 0}}});
    Ref<model::INode> cloned = node->clone();
    auto& copy = static_cast<RenderNode&>(*cloned);
    EXPECT_EQ(copy.material.get(), material.get());
    // Three references remain: the local Ref, the node and the copy, so the material is shared
    // rather than copied.
    EXPECT_EQ(material->ref_count(), 3u);
    EXPECT_EQ(copy.parts[0].controlNode.get(), node->parts[0].controlNode.get());
    // Writing the copy's vertex data leaves the source's value at 0, so the mesh is copied.
    copy.getVertices().getAttribute(Position0).data[0] = 9.0f;
    EXPECT_EQ(node->getVertices().getAttribute(Position0).data[0], 0.0f);
}

TEST(SkinNode, BonesAreItsControlSlots) {
    test::TreeGuard guard;
    auto skin = test::make<model::SkinNode>();
    // The bone count sets the number of control slots, and all start empty.
    skin->setBoneCount(2);
    EXPECT_EQ(skin->getNumControlNodes(), 2u);
    EXPECT_FALSE(skin->getControlNode(0));
    auto bone = test::make<model::Bone>(osg::Matrixd());
    auto animatedBone = test::make<model::ArgAnimatedBone>();
    skin->setControlNode(1, bone);
    // Slot 1 takes a Bone and slot 0 later takes an ArgAnimatedBone. A TransformNode is dropped
    // and leaves slot 0 empty.
    skin->setControlNode(0, test::make<model::TransformNode>(osg::Matrixd()));  // ignored
    EXPECT_FALSE(skin->getControlNode(0));
    EXPECT_EQ(skin->getControlNode(1).get(), bone.get());
    EXPECT_EQ(bone->ref_count(), 1u);  // bones are not counted
    skin->setControlNode(0, animatedBone);
    EXPECT_EQ(skin->getControlNode(0).get(), animatedBone.get());
    // Bone indices past the count throw.
    EXPECT_THROW(skin->getControlNode(2), std::out_of_range);
    EXPECT_THROW(skin->setControlNode(2, bone), std::out_of_range);
    skin->setControlNode(2, test::make<model::Node>());  // not a bone: no index check
    // Shrinking the bone count shrinks the control slots with it.
    skin->setBoneCount(1);
    EXPECT_EQ(skin->getNumControlNodes(), 1u);
}

TEST(SkinNode, BoxSetsTheVersionAndDamageIgnoresThePart) {
    auto skin = test::make<model::SkinNode>();
    // Setting a box raises the version to 1, and setting the empty box brings it back to 0, unlike
    // the water mask.
    skin->setBoundingBox({0, 0, 0, 1, 1, 1});
    EXPECT_EQ(skin->getVersion(), 1u);
    EXPECT_EQ(skin->boundingBox, (model::BoundingBox{0, 0, 0, 1, 1, 1}));
    skin->setBoundingBox(model::kEmptyBox);
    EXPECT_EQ(skin->getVersion(), 0u);
    // The part index 7 is ignored: the damage argument lands on part 0 and is the only argument
    // reported.
    skin->setDamageArgument(7, 3);
    EXPECT_EQ(skin->getDamageArgument(0), 3u);
    EXPECT_EQ(arguments(*skin), std::vector<uint32_t>{3});
}

TEST(SkinNode, SetGeometryNeedsOnlyAMatchingMaterial) {
    auto skin = test::make<model::SkinNode>();
    // No material is set, so the geometry is refused.
    skin->setGeometry(test::vertices({{Position0, 4, {0, 0, 0, 0}}}), model::Indices(5, {0, 0, 0}));
    EXPECT_TRUE(skin->getVertices().empty());
    skin->setMaterial(test::material(model::VertexFormat()));
    // A material with an empty format accepts empty vertices with empty kind-1 indices.
    skin->setGeometry(model::Vertices(), model::Indices(1, {}));
    EXPECT_EQ(skin->getIndices().kind, 1u);
    skin->setMaterial(test::material(kPosition4));
    // With the matching format, one vertex and indices {0,0,0} are taken. That makes one face,
    // which repeats an index and is removed.
    skin->setGeometry(test::vertices({{Position0, 4, {0, 0, 0, 0}}}), model::Indices(5, {0, 0, 0}));
    EXPECT_EQ(skin->getVertices().getVertexCount(), 1u);
    EXPECT_EQ(skin->getNumFaces(), 1u);
    EXPECT_EQ(skin->removeDegenerateFaces(), 1u);
}

}  // namespace
