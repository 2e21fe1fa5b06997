/*
 * Tests the class registry and several node classes. Every registered name must create an object
 * of the expected kind and node type, and the node classes must clone to themselves without
 * leaving registry objects alive. Connectors hold a single control node and root nodes hold none.
 * Light nodes have their defaults, version rules, copies and argument reporting checked. Helpers
 * collect the arguments a node reports and build animated float properties bound to an argument.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "class_registry.h"
#include "node_type.h"
#include "nodes/connector.h"
#include "nodes/fake_lights.h"
#include "nodes/light_node.h"
#include "nodes/root_node.h"
#include "nodes/shell_node.h"
#include "properties.h"
#include "test_nodes.h"

namespace {

using model::ClassRegistry;
using model::Ref;

// Gathers arguments in the order forEachArgument reports them, keeping duplicates.
std::vector<uint32_t> arguments(const model::BaseNode& node) {
    std::vector<uint32_t> seen;
    node.forEachArgument([&](uint32_t a) { seen.push_back(a); });
    return seen;
}

// Created through the registry so that the property is counted among its live objects, like the
// nodes.
Ref<model::IProperty> animatedFloat(const char* name, uint32_t argument) {
    auto p = ClassRegistry::instance().create<model::AnimatedFloatProperty>();
    p->name = name;
    p->argument = argument;
    return p;
}

TEST(ClassTable, EveryNameMakesItsClassAndType) {
    struct Case {
        const char* name;
        int type;  // -1: a property
    };
    const Case cases[] = {
        {"model::FakeOmniLightsNode", 19},      {"model::AnimatedFakeOmniLightsNode", 21},
        {"model::AnimatedFakeSpotLightsNode", 22}, {"model::FakeSpotLightsNode", 20},
        {"model::FakeSpotLights3Node", 25},     {"model::NumberNode", 23},
        {"model::RootNode", 16},                {"model::Node", 10},
        {"model::RenderNode", 11},              {"model::LightNode", 8},
        {"model::TransformNode", 18},           {"model::BillboardNode", 12},
        {"model::SkinNode", 17},                {"model::ShellNode", 13},
        {"model::ShellSkinNode", 24},           {"model::SegmentsNode", 15},
        {"model::LodNode", 9},                  {"model::ArgVisibilityNode", 5},
        {"model::ArgAnimationNode", 1},         {"model::ArgScaleNode", 1},
        {"model::ArgRotationNode", 1},          {"model::ArgPositionNode", 1},
        {"model::Connector", 7},                {"model::Bone", 6},
        {"model::ArgAnimatedBone", 0},          {"model::Property<float>", -1},
        {"model::Property<unsigned int>", -1},  {"model::Property<osg::Vec2f>", -1},
        {"model::Property<osg::Vec3f>", -1},    {"model::Property<osg::Vec4f>", -1},
        {"model::Property<const char*>", -1},   {"model::ArgumentProperty", -1},
        {"model::AnimatedProperty<float>", -1}, {"model::AnimatedProperty<osg::Vec2f>", -1},
        {"model::AnimatedProperty<osg::Vec3f>", -1}, {"model::AnimatedProperty<osg::Vec4f>", -1},
        {"model::TmpNumberRoot", 26},
    };
    // Both the case list and the registration table must hold 37 entries, so a class added to only
    // one of them fails here.
    ASSERT_EQ(std::size(cases), 37u);
    ASSERT_EQ(model::registrationTable().second, 37u);
    for (const Case& c : cases) {
        Ref<model::IObject> object = ClassRegistry::instance().create(c.name);
        ASSERT_TRUE(object) << c.name;
        if (c.type < 0) {
            auto* property = dynamic_cast<model::IProperty*>(object.get());
            ASSERT_NE(property, nullptr) << c.name;
            EXPECT_STREQ(property->getClassName(), c.name);
            continue;
        }
        auto* node = dynamic_cast<model::INode*>(object.get());
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(node->getType(), static_cast<uint32_t>(c.type)) << c.name;
        // Type 1 is shared by the argument-animation classes, so the class name for that type
        // cannot match each of them.
        if (c.type != 1) {
            EXPECT_STREQ(model::getNodeClassName(node->getType()), c.name);
        }
    }
}

// Every class, cloned and visited; AddressSanitizer checks that everything goes.
TEST(ClassTable, EveryNodeClassClonesToItsOwnClass) {
    const char* names[] = {"model::FakeOmniLightsNode", "model::AnimatedFakeOmniLightsNode",
                           "model::AnimatedFakeSpotLightsNode", "model::FakeSpotLightsNode",
                           "model::FakeSpotLights3Node", "model::NumberNode", "model::RootNode",
                           "model::RenderNode", "model::LightNode", "model::SkinNode", "model::ShellNode",
                           "model::ShellSkinNode", "model::SegmentsNode", "model::Connector"};
    // The live-object count is compared before and after the loop, showing that each created node
    // and its clone are released once their references go.
    const auto before = ClassRegistry::instance().liveObjects().size();
    for (const char* name : names) {
        Ref<model::IObject> object = ClassRegistry::instance().create(name);
        auto* node = dynamic_cast<model::BaseNode*>(object.get());
        ASSERT_NE(node, nullptr) << name;
        node->setName("n");
        Ref<model::INode> copy = node->clone();
        ASSERT_TRUE(copy) << name;
        EXPECT_EQ(copy->getType(), node->getType()) << name;
        EXPECT_STREQ(static_cast<model::BaseNode&>(*copy).getName(), "n");
        // Clones belong to the registry, like the objects it creates.
        EXPECT_EQ(copy->owner, &ClassRegistry::instance());
    }
    EXPECT_EQ(ClassRegistry::instance().liveObjects().size(), before);
}

TEST(Connector, OneSlotWhateverTheIndex) {
    test::TreeGuard guard;
    auto connector = test::make<model::Connector>();
    auto a = test::make<model::Node>();
    auto b = test::make<model::Node>();
    // There is a single slot: any index reads and writes the same control node.
    EXPECT_EQ(connector->getNumControlNodes(), 1u);
    EXPECT_FALSE(connector->getControlNode(0));
    connector->setControlNode(0, a);
    EXPECT_EQ(connector->getControlNode(5).get(), a.get());
    connector->setControlNode(3, b);
    EXPECT_EQ(connector->getControlNode(0).get(), b.get());
    // Once b has replaced a, a is held only by the test, while b is held by the test and the
    // connector.
    EXPECT_EQ(a->ref_count(), 1u);
    EXPECT_EQ(b->ref_count(), 2u);
    // Storing the node already held keeps it alive.
    connector->setControlNode(0, connector->getControlNode(0));
    EXPECT_EQ(b->ref_count(), 2u);
    // applyTransform reports false for connectors.
    EXPECT_FALSE(connector->applyTransform(0, osg::Matrixd::translate(1, 0, 0)));
}

TEST(Connector, CopySharesPropertiesButNotTheName) {
    auto connector = test::make<model::Connector>();
    connector->setName("gun");
    connector->getProperties().push_back(ClassRegistry::instance().create<model::FloatProperty>("range", 1.0f));
    connector->setControlNode(0, test::make<model::Node>());
    Ref<model::INode> cloned = connector->clone();
    auto& copy = static_cast<model::Connector&>(*cloned);
    // The clone shares the control node and the property objects, so changing a property through
    // the copy changes the original's. Names stay separate.
    EXPECT_EQ(copy.controlNode.get(), connector->controlNode.get());
    static_cast<model::FloatProperty&>(*copy.getProperties()[0]).value = 5.0f;
    EXPECT_EQ(static_cast<model::FloatProperty&>(*connector->getProperties()[0]).value, 5.0f);
    copy.setName("other");
    EXPECT_STREQ(connector->getName(), "gun");
}

TEST(Connector, ForEachArgumentSkipsStaticAndUnboundProperties) {
    auto connector = test::make<model::Connector>();
    connector->getProperties() = {ClassRegistry::instance().create<model::FloatProperty>("s", 1.0f),
                                  animatedFloat("a", 4), animatedFloat("b", 0xFFFFFFFFu)};
    // The static property has no argument and 0xFFFFFFFF counts as unbound, so only 4 is reported.
    EXPECT_EQ(arguments(*connector), std::vector<uint32_t>{4});
}

TEST(RootNode, HasNoControlSlotsAndReleasesWhatItIsGiven) {
    auto root = test::make<model::RootNode>();
    auto node = test::make<model::Node>();
    model::Node* raw = node.get();
    const auto live = [&] {
        auto all = ClassRegistry::instance().liveObjects();
        return std::count(all.begin(), all.end(), static_cast<model::IObject*>(raw));
    };
    // The root keeps nothing it is given: once the node is moved in, it no longer appears among
    // the live objects.
    root->setControlNode(0, std::move(node));
    EXPECT_EQ(live(), 0);
    EXPECT_EQ(root->getNumControlNodes(), 0u);
    EXPECT_FALSE(root->getControlNode(3));
    EXPECT_FALSE(root->applyTransform(0, osg::Matrixd()));
}

float floatValue(const Ref<model::IProperty>& p) { return static_cast<model::FloatProperty&>(*p).value; }

TEST(LightNode, NewLightDefaults) {
    auto light = test::make<model::LightNode>();
    // A new light starts at version 2 with light type 4, and each parameter is a named float
    // property at its default.
    EXPECT_EQ(light->getVersion(), 2u);
    EXPECT_EQ(light->getLightType(), 4u);
    EXPECT_EQ(light->spot, 0u);
    EXPECT_FALSE(light->controlNode);
    EXPECT_FALSE(light->texture.isSet());
    EXPECT_TRUE(light->getProperties().empty());
    const std::tuple<const Ref<model::IProperty>*, const char*, float> floats[] = {
        {&light->radiusFactor, "radiusFactor", 0.0f}, {&light->densityFactor, "densityFactor", 1.0f},
        {&light->nearDistance, "nearDistance", 0.0f}, {&light->brightness, "brightness", 0.0f},
        {&light->phi, "phi", 0.0f},                   {&light->theta, "theta", 0.0f},
        {&light->distance, "distance", 0.0f},         {&light->specularAmount, "specularAmount", 1.0f},
        {&light->softness, "softness", 0.0f},
    };
    for (const auto& [field, name, value] : floats) {
        ASSERT_TRUE(*field) << name;
        EXPECT_STREQ((*field)->getClassName(), "model::Property<float>");
        EXPECT_EQ((*field)->name, name);
        EXPECT_EQ(floatValue(*field), value) << name;
    }
    EXPECT_STREQ(light->color->getClassName(), "model::Property<osg::Vec3f>");
    EXPECT_EQ(light->color->name, "color");
    EXPECT_EQ(static_cast<model::Vec3fProperty&>(*light->color).value, osg::Vec3f(0, 0, 0));
    EXPECT_FALSE(light->applyTransform(0, osg::Matrixd()));
}

TEST(LightNode, VolumeParametersTakeOnlyStaticFloatsOffTheirDefault) {
    auto& registry = ClassRegistry::instance();
    auto light = test::make<model::LightNode>();
    const Ref<model::IProperty> original = light->densityFactor;
    // Passing the default value keeps the existing object and the version. An empty reference, a
    // vector property and an animated float also leave version 2 and the value unchanged.
    light->setDensityFactor(registry.create<model::FloatProperty>("densityFactor", 1.0f));
    EXPECT_EQ(light->getVersion(), 2u);
    EXPECT_EQ(light->densityFactor.get(), original.get());
    light->setDensityFactor({});
    light->setRadiusFactor(registry.create<model::Vec3fProperty>("radiusFactor", 1.0f, 1.0f, 1.0f));
    auto animated = registry.create<model::AnimatedFloatProperty>();
    animated->keys.push_back({0.0, 5.0f});
    light->setNearDistance(animated);
    EXPECT_EQ(light->getVersion(), 2u);
    EXPECT_EQ(floatValue(light->nearDistance), 0.0f);

    auto half = registry.create<model::FloatProperty>("densityFactor", 0.5f);
    light->setDensityFactor(half);
    // A static float away from its default is taken, and it raises the version to 3.
    EXPECT_EQ(light->getVersion(), 3u);
    EXPECT_EQ(light->densityFactor.get(), half.get());
    light->setRadiusFactor(registry.create<model::FloatProperty>("radiusFactor", 2.0f));
    EXPECT_EQ(floatValue(light->radiusFactor), 2.0f);
}

TEST(LightNode, LightTypeNeverReturnsToNone) {
    auto light = test::make<model::LightNode>();
    light->setLightType(4);
    EXPECT_EQ(light->getVersion(), 2u);
    // Switching to another type raises the version. A later request for 4 is ignored, so the type
    // stays 2.
    light->setLightType(2);
    EXPECT_EQ(light->getVersion(), 3u);
    EXPECT_EQ(light->getLightType(), 2u);
    light->setLightType(4);
    EXPECT_EQ(light->getLightType(), 2u);
}

TEST(LightNode, ArgumentsOfListThenLightParameters) {
    auto light = test::make<model::LightNode>();
    light->getProperties().push_back(animatedFloat("x", 2));
    auto color = ClassRegistry::instance().create<model::AnimatedVec3fProperty>();
    color->argument = 6;
    light->color = color;
    light->softness = animatedFloat("softness", 9);
    light->setNearDistance(animatedFloat("nearDistance", 11));  // ignored
    // The list properties come first, then color and softness. nearDistance was refused by its
    // setter, so 11 never appears.
    EXPECT_EQ(arguments(*light), (std::vector<uint32_t>{2, 6, 9}));
}

TEST(LightNode, CopySharesParameterObjects) {
    auto light = test::make<model::LightNode>();
    light->texture.name = "flare.dds";
    light->texture.matrix[12] = 3.0f;
    light->setLightType(1);
    Ref<model::INode> cloned = light->clone();
    auto& copy = static_cast<model::LightNode&>(*cloned);
    EXPECT_EQ(copy.brightness.get(), light->brightness.get());
    EXPECT_EQ(copy.getLightType(), 1u);
    EXPECT_EQ(copy.getVersion(), 3u);
    EXPECT_EQ(copy.texture.name, "flare.dds");
    // The copy shares parameter objects and keeps the type, version and texture name, but the
    // texture matrix entry set to 3 reads 0 in the copy.
    EXPECT_EQ(copy.texture.matrix[12], 0.0f);
}

}  // namespace
