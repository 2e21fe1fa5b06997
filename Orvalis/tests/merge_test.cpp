/*
 * Tests for merging drawable nodes: the parent-walk helpers, canMergeWith for render, omni-light
 * and spot-light nodes, and merge for each type. The fixture builds one tree in which every leaf
 * sits under a different kind of ancestor: a transform group, a level-of-detail node, an
 * argument-visibility node and a billboard. Each test builds nodes controlled by those leaves. A
 * refused merge normally raises exactly one of eight reason counters. The cases show 0 for
 * material, 2 for properties, 3 for index kind, 4 for billboard or blending, 5 for visibility, 6
 * for level of detail and 7 for spot direction; some refusals raise none.
 */
#include <gtest/gtest.h>

#include <vector>

#include "class_registry.h"
#include "kx/exception.h"
#include "nodes/arg_visibility_node.h"
#include "nodes/fake_lights.h"
#include "nodes/lod_node.h"
#include "nodes/parent_checks.h"
#include "nodes/render_node.h"
#include "nodes/root_node.h"
#include "properties.h"
#include "test_meshes.h"
#include "test_nodes.h"

namespace {

using model::MergeCounters;
using model::Position0;
using model::Ref;
using model::RenderNode;
using test::floats;

// top -> group -> x, y; top -> lod -> l1, l2; top -> vis -> v; top -> board -> b.
class MergeFixture : public ::testing::Test {
protected:
    // Under the transform group, x and y have no special ancestor, so meshes on them are the
    // mergeable baseline; l1, l2, v and b each add one blocking ancestor.
    MergeFixture() {
        top = guard.keep(test::make<model::Node>());
        auto group = test::make<model::TransformNode>(osg::Matrixd());
        top->insert(group, nullptr);
        group->insert(x, nullptr);
        group->insert(y, nullptr);
        auto lod = test::make<model::LodNode>();
        top->insert(lod, nullptr);
        lod->insert(l1, nullptr);
        lod->insert(l2, nullptr);
        auto vis = test::make<model::ArgVisibilityNode>();
        top->insert(vis, nullptr);
        vis->insert(v, nullptr);
        top->insert(board, nullptr);
        board->insert(b, nullptr);
    }

    // Builds a triangle with four position components per vertex, all w values 0, and index kind
    // 5. It shares the fixture material and is controlled by the given node in part 0. The damage
    // argument defaults to 0xFFFFFFFF.
    Ref<RenderNode> mesh(const Ref<model::Node>& control, std::vector<float> positions = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0},
                         uint32_t damage = 0xFFFFFFFFu) {
        auto node = test::make<RenderNode>();
        node->setMaterial(material);
        kx::vector<float> data(positions.begin(), positions.end());
        model::Vertices vertices;
        vertices[Position0] = {data, 4};
        node->setGeometry(vertices, model::Indices(5, {0, 1, 2}));
        node->setControlNode(0, control);
        node->setDamageArgument(0, damage);
        return node;
    }

    test::TreeGuard guard;
    // Every mesh shares this one material object, so changing its fields changes all meshes at
    // once.
    kx::Ptr<model::PropertiesSet> material = test::material(test::format({{Position0, 4}}));
    Ref<model::Node> top;
    Ref<model::Node> x = test::make<model::Node>(), y = test::make<model::Node>();
    Ref<model::Node> l1 = test::make<model::Node>(), l2 = test::make<model::Node>();
    Ref<model::Node> v = test::make<model::Node>(), b = test::make<model::Node>();
    Ref<model::Node> board = test::make<model::BillboardNode>();
    MergeCounters counters;
};

// Copies the counters so a whole set of eight can be compared with one expectation.
std::vector<uint32_t> counts(const MergeCounters& c) { return {std::begin(c.counts), std::end(c.counts)}; }

// The walk stops at the given node without testing it. From v up to top it meets the visibility
// node and returns true. Stopping at v's parent, which is that visibility node, gives false. A
// stop node that is not on the chain, such as x, does not end the walk early.
TEST_F(MergeFixture, CheckParentNodesStopsAtTheGivenNode) {
    EXPECT_TRUE(model::checkParentNodes<model::ArgVisibilityNode>(v.get(), top.get()));
    EXPECT_FALSE(model::checkParentNodes<model::ArgVisibilityNode>(v.get(), v->getParent()));
    EXPECT_FALSE(model::checkParentNodes<model::ArgVisibilityNode>(x.get(), nullptr));
    EXPECT_TRUE(model::checkParentNodes<model::ArgVisibilityNode>(v.get(), x.get()));  // x not on the chain
}

// The flag says whether the node itself counts. b finds its billboard parent. The billboard finds
// itself only when the flag is set, since top above it is not a billboard. x and null find
// nothing.
TEST_F(MergeFixture, BillboardParent) {
    EXPECT_EQ(RenderNode::findBillboardParent(b.get(), false).get(), board.get());
    EXPECT_EQ(RenderNode::findBillboardParent(board.get(), true).get(), board.get());
    EXPECT_FALSE(RenderNode::findBillboardParent(board.get(), false));
    EXPECT_FALSE(RenderNode::findBillboardParent(x.get(), true));
    EXPECT_FALSE(RenderNode::findBillboardParent(nullptr, true));
}

// Meshes on different controls merge. A mesh compared with itself is refused without touching any
// counter.
TEST_F(MergeFixture, RenderTestAcceptsAndRefusesWithItsCounter) {
    auto a = mesh(x);
    EXPECT_TRUE(a->canMergeWith(*mesh(y), counters));
    EXPECT_FALSE(a->canMergeWith(*a, counters));
    EXPECT_EQ(counts(counters), std::vector<uint32_t>(8, 0));

    struct Case {
        const char* what;
        std::function<bool()> test;
        size_t counter;
    };
    const Case cases[] = {
        {"equal material, other object",
         [&] {
             auto other = mesh(y);
             // The copy holds equal values but is a different object, and it is still refused
             // under counter 0, so materials are compared by identity.
             other->setMaterial(kx::Ptr<model::PropertiesSet>(new model::PropertiesSet(*material)));
             return a->canMergeWith(*other, counters);
         },
         0},
        {"properties",
         [&] {
             auto other = mesh(y);
             other->getProperties().push_back(model::ClassRegistry::instance().create<model::FloatProperty>("p", 1.0f));
             return a->canMergeWith(*other, counters);
         },
         2},
        {"kinds 1 and 5",
         [&] {
             auto other = mesh(y);
             other->getIndices().kind = 1;
             return a->canMergeWith(*other, counters);
         },
         3},
        {"kinds 6 and 6",
         [&] {
             auto first = mesh(x), other = mesh(y);
             first->getIndices().kind = other->getIndices().kind = 6;
             return first->canMergeWith(*other, counters);
         },
         3},
        {"A below a billboard", [&] { return mesh(b)->canMergeWith(*mesh(x), counters); }, 4},
        {"A is a billboard", [&] { return mesh(board)->canMergeWith(*mesh(x), counters); }, 4},
        {"visibility above B", [&] { return a->canMergeWith(*mesh(v), counters); }, 5},
        {"visibility above A", [&] { return mesh(v)->canMergeWith(*a, counters); }, 5},
        {"level of detail", [&] { return mesh(l1)->canMergeWith(*mesh(l2), counters); }, 6},
    };
    // The counters are cleared for each case so that exactly one entry is expected to be 1.
    for (const Case& c : cases) {
        counters = {};
        EXPECT_FALSE(c.test()) << c.what;
        std::vector<uint32_t> expected(8, 0);
        expected[c.counter] = 1;
        EXPECT_EQ(counts(counters), expected) << c.what;
    }

    counters = {};
    // Blending on the shared material is refused under counter 4. It is reset to 0 because later
    // meshes use the same material.
    material->blending = 1;
    EXPECT_FALSE(a->canMergeWith(*mesh(y), counters));
    EXPECT_EQ(counters[4], 1u);
    // kind 1 with kind 1 is accepted.
    material->blending = 0;
    auto lines1 = mesh(x), lines2 = mesh(y);
    lines1->getIndices().kind = lines2->getIndices().kind = 1;
    EXPECT_TRUE(lines1->canMergeWith(*lines2, counters));
}

// Differing part counts (1 against 2) are refused in both orders without any counter. A node
// without a material throws instead of being refused.
TEST_F(MergeFixture, RenderTestWithoutOneControlOrMaterial) {
    auto a = mesh(x);
    auto two = mesh(y);
    two->parts.resize(2);
    EXPECT_FALSE(a->canMergeWith(*two, counters));
    EXPECT_FALSE(two->canMergeWith(*a, counters));
    EXPECT_EQ(counts(counters), std::vector<uint32_t>(8, 0));

    auto bare1 = test::make<RenderNode>(), bare2 = test::make<RenderNode>();
    try {
        bare1->canMergeWith(*bare2, counters);
        FAIL();
    } catch (const kx::ExtException& e) {
        EXPECT_STREQ(e.what(), "Material of render node isn't set.");
    }
}

// Merging returns a new node with one part per distinct control, in input order. Vertices are
// appended, and each vertex's fourth position component is set to its part index, so the second
// mesh's w becomes 1. Indices are offset by the first mesh's 3 vertices. The material and root are
// carried over, but the name, version and water mask are not.
TEST_F(MergeFixture, RenderMergeKeepsEachControlAsAPart) {
    auto root = test::make<model::RootNode>();
    auto a = mesh(x);
    a->root = root.get();
    a->setName("a");
    a->setWaterMask(1);
    auto second = mesh(y, {5, 5, 5, 0, 6, 6, 6, 0, 7, 7, 7, 0});
    auto merged = RenderNode::merge({a, second});
    ASSERT_NE(merged.get(), a.get());
    ASSERT_EQ(merged->parts.size(), 2u);
    EXPECT_EQ(merged->parts[0].controlNode.get(), x.get());
    EXPECT_EQ(merged->parts[1].controlNode.get(), y.get());
    EXPECT_EQ(floats(merged->getVertices().getAttribute(Position0).data),
              (std::vector<float>{0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 5, 5, 1, 6, 6, 6, 1, 7, 7, 7, 1}));
    EXPECT_EQ(std::vector<uint32_t>(merged->getIndices().indices.begin(), merged->getIndices().indices.end()),
              (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(merged->material.get(), material.get());
    EXPECT_EQ(merged->root, root.get());
    EXPECT_STREQ(merged->getName(), "");
    EXPECT_EQ(merged->getVersion(), 0u);
    EXPECT_EQ(merged->waterMask, 0u);

    // One part when control and damage agree; two when the damage differs.
    EXPECT_EQ(RenderNode::merge({mesh(x), mesh(x)})->parts.size(), 1u);
    // Damage values 3, 4, 3 on one control give two parts, with the second holding damage 4. The
    // third mesh reuses part 0, so vertex 3, from the second mesh, has w 1 and vertex 6 has w 0.
    auto damaged = RenderNode::merge({mesh(x, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}, 3),
                                      mesh(x, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}, 4),
                                      mesh(x, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}, 3)});
    ASSERT_EQ(damaged->parts.size(), 2u);
    EXPECT_EQ(damaged->parts[1].damageArgument, 4u);
    const auto& p = damaged->getVertices().getAttribute(Position0).data;
    EXPECT_EQ(p[4 * 3 + 3], 1.0f);
    EXPECT_EQ(p[4 * 6 + 3], 0.0f);
}

TEST_F(MergeFixture, RenderMergeOfOneEmptyOrMismatchedLists) {
    auto a = mesh(x);
    // A one-element list is returned as is. An empty list, or a first node with no parts, throws
    // out_of_range.
    EXPECT_EQ(RenderNode::merge({a}).get(), a.get());
    EXPECT_THROW(RenderNode::merge({}), std::out_of_range);
    auto noParts = mesh(y);
    noParts->parts.clear();
    EXPECT_THROW(RenderNode::merge({noParts, a}), std::out_of_range);

    // Vertices that cannot be appended refuse the merge rather than leave indices past the mesh.
    auto other = mesh(y);
    other->getVertices()[model::Normal0] = {{0, 0, 1, 0, 0, 1, 0, 0, 1}, 3};
    EXPECT_THROW(RenderNode::merge({a, other}), kx::ExtException);
}

// One light with only its x position and control index set.
model::FakeOmniLight omniAt(double x, uint32_t control) {
    model::FakeOmniLight light;
    light.position[0] = x;
    light.controlIndex = control;
    return light;
}

// Refusals here count 0 for a missing material, 2 for properties, 5 for visibility and 6 for level
// of detail. A node with two controls is refused without raising a counter, so the expected set
// ends up {1, 0, 1, 0, 0, 1, 1, 0}.
TEST_F(MergeFixture, OmniTest) {
    auto make = [&](const Ref<model::Node>& control) {
        auto node = test::make<model::FakeOmniLightsNode>();
        node->setMaterial(material);
        node->setControlNode(0, control);
        return node;
    };
    auto a = make(x);
    EXPECT_TRUE(a->canMergeWith(*make(y), counters));
    EXPECT_FALSE(a->canMergeWith(*a, counters));
    auto other = make(y);
    other->setMaterial({});
    EXPECT_FALSE(a->canMergeWith(*other, counters));
    EXPECT_EQ(counters[0], 1u);
    auto two = make(y);
    two->controlNodes.push_back(x);
    EXPECT_FALSE(a->canMergeWith(*two, counters));
    auto named = make(y);
    named->getProperties().push_back(model::ClassRegistry::instance().create<model::FloatProperty>("p", 1.0f));
    EXPECT_FALSE(a->canMergeWith(*named, counters));
    EXPECT_FALSE(a->canMergeWith(*make(v), counters));
    EXPECT_FALSE(make(l1)->canMergeWith(*make(l2), counters));
    EXPECT_EQ(counts(counters), (std::vector<uint32_t>{1, 0, 1, 0, 0, 1, 1, 0}));
}

// Controls are shared by pointer identity in order of first appearance: x, y, x gives controls [x,
// y]. The lights' indices are rewritten to 0, 1, 0 while their positions are kept. Animated inputs
// produce a node of type 19.
TEST_F(MergeFixture, OmniMergeSharesControlsByIdentity) {
    auto root = test::make<model::RootNode>();
    kx::vector<Ref<model::FakeOmniLightsNode>> nodes;
    for (const auto& control : {x, y, x}) {
        auto node = test::make<model::AnimatedFakeOmniLightsNode>();
        node->setMaterial(material);
        node->root = root.get();
        node->setControlNode(0, control);
        node->lights = {omniAt(double(nodes.size()), 0)};
        nodes.push_back(node);
    }
    auto merged = model::FakeOmniLightsNode::merge(nodes);
    EXPECT_EQ(merged->getType(), 19u);
    ASSERT_EQ(merged->controlNodes.size(), 2u);
    EXPECT_EQ(merged->controlNodes[0].get(), x.get());
    EXPECT_EQ(merged->controlNodes[1].get(), y.get());
    ASSERT_EQ(merged->lights.size(), 3u);
    EXPECT_EQ(merged->lights[0].controlIndex, 0u);
    EXPECT_EQ(merged->lights[1].controlIndex, 1u);
    EXPECT_EQ(merged->lights[2].controlIndex, 0u);
    EXPECT_EQ(merged->lights[2].position[0], 2.0);
    EXPECT_EQ(merged->material.get(), material.get());
    EXPECT_EQ(merged->root, root.get());

    // A single node is returned unchanged and an empty list throws. A light whose control index 4
    // lies past its node's single control makes the merge throw.
    EXPECT_EQ(model::FakeOmniLightsNode::merge({nodes[0]}).get(), nodes[0].get());
    EXPECT_THROW(model::FakeOmniLightsNode::merge({}), std::out_of_range);
    nodes[1]->lights[0].controlIndex = 4;
    EXPECT_THROW(model::FakeOmniLightsNode::merge(nodes), std::out_of_range);
}

// Directions compare within a small tolerance, so a difference of 0.00001 merges. A perpendicular
// direction is refused under counter 7. A node with an explicit direction list cannot merge with
// one without a list, also under 7, and a visibility ancestor counts under 5.
TEST_F(MergeFixture, SpotTestComparesDirections) {
    auto make = [&](const Ref<model::Node>& control, osg::Vec3f direction) {
        auto node = test::make<model::FakeSpotLightsNode>();
        node->setMaterial(material);
        node->setControlNode(0, control);
        node->controls[0].direction = direction;
        return node;
    };
    auto a = make(x, {0, 0, 1});
    EXPECT_TRUE(a->canMergeWith(*make(y, {0, 0.00001f, 1}), counters));
    EXPECT_FALSE(a->canMergeWith(*make(y, {0, 1, 0}), counters));
    EXPECT_EQ(counters[7], 1u);
    auto withList = make(y, {0, 0, 1});
    const osg::Vec3f d[] = {{1, 0, 0}};
    withList->setDirections({d, 1});
    EXPECT_FALSE(a->canMergeWith(*withList, counters));
    EXPECT_EQ(counters[7], 2u);
    EXPECT_FALSE(a->canMergeWith(*make(v, {0, 0, 1}), counters));
    EXPECT_EQ(counters[5], 1u);
}

// Controls are grouped by direction: (0,0,1), (0,1,0), (0,0,1) gives two controls and light
// indices 0, 1, 0. Without direction lists the result has version 1 and no directions. With lists
// it has version 2 and one direction per control.
TEST_F(MergeFixture, SpotMergeSplitsControlsByDirection) {
    auto make = [&](osg::Vec3f direction, bool withDirections) {
        auto node = test::make<model::FakeSpotLightsNode>();
        node->setMaterial(material);
        node->setControlNode(0, x);
        node->controls[0].direction = direction;
        model::FakeSpotLight light;
        node->lights = {light};
        if (withDirections) {
            const osg::Vec3f d[] = {direction};
            node->setDirections({d, 1});
        }
        return node;
    };
    auto merged = model::FakeSpotLightsNode::merge({make({0, 0, 1}, false), make({0, 1, 0}, false), make({0, 0, 1}, false)});
    ASSERT_EQ(merged->controls.size(), 2u);
    EXPECT_EQ(merged->lights[1].controlIndex, 1u);
    EXPECT_EQ(merged->lights[2].controlIndex, 0u);
    EXPECT_EQ(merged->getVersion(), 1u);
    EXPECT_TRUE(merged->directions.empty());

    auto directed = model::FakeSpotLightsNode::merge({make({0, 0, 1}, true), make({0, 1, 0}, true)});
    EXPECT_EQ(directed->getVersion(), 2u);
    ASSERT_EQ(directed->directions.size(), 2u);
    EXPECT_EQ(directed->directions[1], osg::Vec3f(0, 1, 0));

    // short1 has two lights but only one direction, so merging reads past its list and throws
    // out_of_range.
    auto short1 = make({0, 0, 1}, true);
    short1->lights.push_back(model::FakeSpotLight());
    try {
        model::FakeSpotLightsNode::merge({short1, make({0, 0, 1}, true)});
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Expected idx < size()");
    }
    EXPECT_THROW(model::FakeSpotLightsNode::merge({}), std::out_of_range);
}

}  // namespace
