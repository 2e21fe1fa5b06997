/*
 * Exercises the fake-light nodes: omni and spot light records, the nodes that hold lists of them,
 * their animated forms, and FakeSpotLights3Node, whose lights are its vertices. The helpers omni
 * and spot build records; spot fills only the omni part of a spot record. The helper arguments
 * collects what forEachArgument reports. The tests pin record sizes, the defaults of a new node,
 * boxes derived from sprite sizes, per-slot transforms with division by w, how setLights trims
 * control slots, and how spot directions are normalised, versioned and turned with their light.
 */
#include <gtest/gtest.h>

#include <vector>

#include "class_registry.h"
#include "nodes/fake_lights.h"
#include "properties.h"
#include "test_meshes.h"
#include "test_nodes.h"

namespace {

using model::FakeOmniLight;
using model::FakeSpotLight;

FakeOmniLight omni(double x, double y, double z, float size, uint32_t control = 0) {
    FakeOmniLight light;
    light.position[0] = x;
    light.position[1] = y;
    light.position[2] = z;
    light.size = size;
    light.controlIndex = control;
    return light;
}

FakeSpotLight spot(double x, uint32_t control = 0) {
    FakeSpotLight light;
    // Assigning through the base-class reference fills only the FakeOmniLight part, so the
    // spot-only fields keep their defaults.
    static_cast<FakeOmniLight&>(light) = omni(x, 0, 0, 1, control);
    return light;
}

std::vector<uint32_t> arguments(const model::BaseNode& node) {
    std::vector<uint32_t> seen;
    node.forEachArgument([&](uint32_t a) { seen.push_back(a); });
    return seen;
}

TEST(FakeLights, RecordLayouts) {
    // Any change to either record's layout changes these sizes and fails here.
    EXPECT_EQ(sizeof(FakeOmniLight), 48u);
    EXPECT_EQ(sizeof(FakeSpotLight), 72u);
}

TEST(FakeOmniLights, NewNode) {
    auto node = test::make<model::FakeOmniLightsNode>();
    ASSERT_EQ(node->getNumControlNodes(), 1u);
    EXPECT_FALSE(node->getControlNode(0));
    EXPECT_EQ(node->getNumFaces(), 0u);
    // With no lights every slot's box is kEmptyBox, even for index 3, which lies past the single
    // control slot.
    EXPECT_EQ(node->getBoundingBox(0), model::kEmptyBox);
    EXPECT_EQ(node->getBoundingBox(3), model::kEmptyBox);
    // The damage argument reads 0xFFFFFFFF, and setDamageArgument leaves it at that value.
    EXPECT_EQ(node->getDamageArgument(0), 0xFFFFFFFFu);
    node->setDamageArgument(0, 3);
    EXPECT_EQ(node->getDamageArgument(0), 0xFFFFFFFFu);
    // Unlike getBoundingBox, the control-slot accessors throw std::out_of_range past slot 0, for
    // both get and set.
    EXPECT_THROW(node->getControlNode(1), std::out_of_range);
    EXPECT_THROW(node->setControlNode(1, {}), std::out_of_range);
}

TEST(FakeOmniLights, BoxOfSpritesAndFaceCount) {
    auto node = test::make<model::FakeOmniLightsNode>();
    node->setLights({omni(0, 0, 0, 2), omni(10, 0, 0, 4)});
    // The larger sprite reaches 2 below the axis as far as it reaches above it.
    EXPECT_EQ(node->getBoundingBox(0), (model::BoundingBox{-1, -2, -2, 12, 2, 2}));
    // Both lights keep the default control index 0, so slot 1 holds nothing.
    EXPECT_EQ(node->getBoundingBox(1), model::kEmptyBox);
    // Two faces per light: two lights give 4.
    EXPECT_EQ(node->getNumFaces(), 4u);
}

TEST(FakeOmniLights, TransformMovesTheSlotsLightsAndDividesByW) {
    auto node = test::make<model::FakeOmniLightsNode>();
    node->lights = {omni(1, 2, 3, 1, 0), omni(1, 2, 3, 1, 1)};
    // Only the light whose controlIndex is 0 moves: x goes from 1 to 1+5 = 6, and the light on
    // slot 1 stays at 1.
    EXPECT_TRUE(node->applyTransform(0, osg::Matrixd::translate(5, 0, 0)));
    EXPECT_EQ(node->lights[0].position[0], 6.0);
    EXPECT_EQ(node->lights[1].position[0], 1.0);

    osg::Matrixd halve;
    // An identity matrix with w scaled to 2, so the transformed position is divided by w = 2 and
    // (1, 2, 3) becomes (0.5, 1, 1.5).
    halve(3, 3) = 2.0;
    node->applyTransform(1, halve);
    EXPECT_EQ(node->lights[1].position[0], 0.5);
    EXPECT_EQ(node->lights[1].position[1], 1.0);
    EXPECT_EQ(node->lights[1].position[2], 1.5);
}

TEST(FakeOmniLights, SetLightsLeavesTheFirstControlOnly) {
    test::TreeGuard guard;
    auto node = test::make<model::FakeOmniLightsNode>();
    auto first = test::make<model::Node>();
    // Three control slots before setLights, which must cut them down to the first one.
    node->controlNodes = {first, test::make<model::Node>(), test::make<model::Node>()};
    node->setLights({omni(0, 0, 0, 1)});
    ASSERT_EQ(node->getNumControlNodes(), 1u);
    EXPECT_EQ(node->getControlNode(0).get(), first.get());
    node->controlNodes.clear();
    // With no slots left, setLights brings the count back to one, and passing the node's own list
    // in keeps the single light.
    node->setLights(node->lights);
    EXPECT_EQ(node->getNumControlNodes(), 1u);
    EXPECT_EQ(node->lights.size(), 1u);
}

TEST(FakeOmniLights, AnimatedNodeAddsItsArgumentLast) {
    auto node = test::make<model::AnimatedFakeOmniLightsNode>();
    node->argument = 7;
    auto own = model::ClassRegistry::instance().create<model::ArgumentProperty>();
    own->argument = 1;
    node->getProperties().push_back(own);
    auto material = test::material(model::VertexFormat());
    auto uniform = model::ClassRegistry::instance().create<model::AnimatedFloatProperty>();
    uniform->argument = 3;
    material->getUniforms().push_back(uniform);
    node->setMaterial(material);
    // The node's own argument property (1) comes first, then the material's animated uniform (3),
    // and the node's own argument (7) last.
    EXPECT_EQ(arguments(*node), (std::vector<uint32_t>{1, 3, 7}));
    auto spotNode = test::make<model::AnimatedFakeSpotLightsNode>();
    // A new animated spot node reports nothing until its argument is set.
    EXPECT_TRUE(arguments(*spotNode).empty());
    spotNode->argument = 2;
    EXPECT_EQ(arguments(*spotNode), std::vector<uint32_t>{2});
}

TEST(FakeSpotLights, NewNodeAndSetLights) {
    auto node = test::make<model::FakeSpotLightsNode>();
    // A new spot node is version 1 and starts with one control whose direction is zero.
    EXPECT_EQ(node->getVersion(), 1u);
    ASSERT_EQ(node->controls.size(), 1u);
    EXPECT_EQ(node->controls[0].direction, osg::Vec3f(0, 0, 0));
    node->controls.clear();
    node->directions = {{1, 0, 0}};
    // After clearing the controls, setLights rebuilds one control with no node and a zero
    // direction, and it leaves the direction list alone.
    node->setLights({spot(1), spot(2)});
    ASSERT_EQ(node->controls.size(), 1u);
    EXPECT_FALSE(node->controls[0].controlNode);
    EXPECT_EQ(node->controls[0].direction, osg::Vec3f(0, 0, 0));
    EXPECT_EQ(node->getLights().size(), 2u);
    EXPECT_EQ(node->directions.size(), 1u);
    // Spot lights count two faces per light, as omni lights do.
    EXPECT_EQ(node->getNumFaces(), 4u);
}

TEST(FakeSpotLights, ControlDirectionIsNormalised) {
    auto node = test::make<model::FakeSpotLightsNode>();
    // (0, 0, 3) is scaled to unit length, while a zero vector stays zero.
    node->setControlDirection(0, {0, 0, 3});
    EXPECT_EQ(node->controls[0].direction, osg::Vec3f(0, 0, 1));
    node->setControlDirection(0, {0, 0, 0});
    EXPECT_EQ(node->controls[0].direction, osg::Vec3f(0, 0, 0));
    // Only control 0 exists, so index 1 throws.
    EXPECT_THROW(node->setControlDirection(1, {1, 0, 0}), std::out_of_range);
}

TEST(FakeSpotLights, DirectionsSetVersionTwoAndTurnWithTheirLight) {
    auto node = test::make<model::FakeSpotLightsNode>();
    // An empty direction list is refused, and the version stays 1.
    EXPECT_FALSE(node->setDirections({}));
    EXPECT_EQ(node->getVersion(), 1u);
    node->setLights({spot(1, 0), spot(2, 0)});
    const osg::Vec3f one[] = {{1, 0, 0}};
    // A non-empty list is accepted and raises the version to 2.
    EXPECT_TRUE(node->setDirections({one, 1}));
    EXPECT_EQ(node->getVersion(), 2u);
    EXPECT_EQ(node->getDirections().size(), 1u);
    // The second light has no direction: its position moved, then the throw.
    EXPECT_THROW(node->applyTransform(0, osg::Matrixd::rotate(M_PI / 2, 0, 0, 1)), std::out_of_range);
    // A quarter turn about z takes direction (1, 0, 0) to y = 1, and light 1 at x = 2 to y = 2,
    // before the throw.
    EXPECT_NEAR(node->directions[0].y(), 1.0f, 1e-6);
    EXPECT_NEAR(node->lights[1].position[1], 2.0, 1e-9);

    const osg::Vec3f two[] = {{2, 0, 0}, {0, 0, 1}};
    node->setDirections({two, 2});
    // Under a uniform scale of 3 the directions come out unit length, (2, 0, 0) reads (1, 0, 0),
    // and the control's own direction stays zero.
    node->applyTransform(0, osg::Matrixd::scale(3, 3, 3));
    EXPECT_EQ(node->directions[0], osg::Vec3f(1, 0, 0));
    EXPECT_EQ(node->directions[1], osg::Vec3f(0, 0, 1));
    EXPECT_EQ(node->controls[0].direction, osg::Vec3f(0, 0, 0));
}

TEST(FakeSpotLights3, VerticesAreTheLights) {
    test::TreeGuard guard;
    auto node = test::make<model::FakeSpotLights3Node>();
    EXPECT_EQ(node->getNumControlNodes(), 1u);
    // Three vertices of four floats each; as the boxes below show, the fourth value picks the
    // slot, so only (1, 1, 1) answers to slot 1.
    node->vertices = test::vertices({{model::Position0, 4, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 0}}});
    // Two faces per vertex: three vertices give 6.
    EXPECT_EQ(node->getNumFaces(), 6u);
    EXPECT_TRUE(node->applyTransform(1, osg::Matrixd::translate(0, 0, 1)));
    // The slot-1 vertex moved from z = 1 to z = 2, and slot 0's box still spans only the other two
    // vertices.
    EXPECT_EQ(node->getBoundingBox(1), (model::BoundingBox{1, 1, 2, 1, 1, 2}));
    EXPECT_EQ(node->getBoundingBox(0), (model::BoundingBox{0, 0, 0, 2, 2, 2}));
}

}  // namespace
