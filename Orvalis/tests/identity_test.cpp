/*
 * Pins how type numbers, class names, visitors and the bone interface line up. getNodeClassName
 * maps each of the 27 type numbers to a name and anything else to UNKNOWN_NODE_ID. The registry
 * creates each name it knows, and the node's getType must give back the same number, except that
 * numbers 2 to 4 yield argument-animation nodes reporting 1. RecordingVisitor and PropertyRecorder
 * record a tag in every visit overload, so each accept call shows exactly which overload ran, for
 * both const and non-const dispatch.
 */
#include <gtest/gtest.h>

#include <string>

#include "node_type.h"
#include "nodes/arg_animation_node.h"
#include "nodes/arg_visibility_node.h"
#include "nodes/lod_node.h"
#include "nodes/transform_node.h"
#include "properties.h"
#include "test_nodes.h"

namespace {

TEST(NodeClassName, NamesEveryTypeNumberAndNothingElse) {
    // Indexed by type number, so the order of this array is the numbering itself.
    const char* expected[] = {
        "model::ArgAnimatedBone",     "model::ArgAnimationNode",    "model::ArgRotationNode",
        "model::ArgScaleNode",        "model::ArgPositionNode",     "model::ArgVisibilityNode",
        "model::Bone",                "model::Connector",           "model::LightNode",
        "model::LodNode",             "model::Node",                "model::RenderNode",
        "model::BillboardNode",       "model::ShellNode",           "model::TreeShellNode",
        "model::SegmentsNode",        "model::RootNode",            "model::SkinNode",
        "model::TransformNode",       "model::FakeOmniLightsNode",  "model::FakeSpotLightsNode",
        "model::AnimatedFakeOmniLightsNode", "model::AnimatedFakeSpotLightsNode", "model::NumberNode",
        "model::ShellSkinNode",       "model::FakeSpotLights3Node", "model::TmpNumberRoot"};
    // Type numbers 0 through 26 all have a name.
    for (uint32_t type = 0; type < 27; ++type)
        EXPECT_STREQ(model::getNodeClassName(type), expected[type]) << type;
    // The first number past the table and the largest uint32 both fall back to the same text.
    EXPECT_STREQ(model::getNodeClassName(27), "UNKNOWN_NODE_ID");
    EXPECT_STREQ(model::getNodeClassName(0xFFFFFFFFu), "UNKNOWN_NODE_ID");
}

TEST(NodeClassName, ClassNameOfEachTypeIsTheRegisteredName) {
    for (uint32_t type = 0; type < 27; ++type) {
        // create returns an empty Ref for a name the registry does not know, and the loop skips
        // that number.
        model::Ref<model::IObject> object = model::ClassRegistry::instance().create(model::getNodeClassName(type));
        if (!object)
            continue;  // classes of the second model part, or no class (14)
        auto* node = dynamic_cast<model::INode*>(object.get());
        ASSERT_NE(node, nullptr);
        // The stored forms 2..4 make an argument-animation node.
        const uint32_t expected = (type >= 2 && type <= 4) ? 1u : type;
        EXPECT_EQ(node->getType(), expected) << type;
    }
    // TreeShellNode has a name in the table, but the registry builds no object for it.
    EXPECT_FALSE(model::ClassRegistry::instance().create("model::TreeShellNode"));
}

// Records which visit operation ran.
class RecordingVisitor : public model::INodeVisitor {
public:
    // Tags are appended, so a visit that also ran another overload would leave two tags and fail
    // the comparison.
    std::string seen;
    void visit(const model::RootNode&) override { seen += "RootNode;"; }
    void visit(const model::Connector&) override { seen += "Connector;"; }
    void visit(const model::LightNode&) override { seen += "LightNode;"; }
    void visit(const model::NumberNode&) override { seen += "NumberNode;"; }
    void visit(const model::SkinNode&) override { seen += "SkinNode;"; }
    void visit(const model::RenderNode&) override { seen += "RenderNode;"; }
    void visit(const model::AnimatedFakeSpotLightsNode&) override { seen += "AnimatedFakeSpotLightsNode;"; }
    void visit(const model::FakeSpotLights3Node&) override { seen += "FakeSpotLights3Node;"; }
    void visit(const model::FakeSpotLightsNode&) override { seen += "FakeSpotLightsNode;"; }
    void visit(const model::AnimatedFakeOmniLightsNode&) override { seen += "AnimatedFakeOmniLightsNode;"; }
    void visit(const model::FakeOmniLightsNode&) override { seen += "FakeOmniLightsNode;"; }
    void visit(const model::SegmentsNode&) override { seen += "SegmentsNode;"; }
    void visit(const model::ShellSkinNode&) override { seen += "ShellSkinNode;"; }
    void visit(const model::ShellNode&) override { seen += "ShellNode;"; }
    void visit(const model::LodNode&) override { seen += "LodNode;"; }
    void visit(const model::Bone&) override { seen += "Bone;"; }
    void visit(const model::BillboardNode&) override { seen += "BillboardNode;"; }
    void visit(const model::ArgVisibilityNode&) override { seen += "ArgVisibilityNode;"; }
    void visit(const model::ArgAnimatedBone&) override { seen += "ArgAnimatedBone;"; }
    void visit(const model::ArgAnimationNode&) override { seen += "ArgAnimationNode;"; }
    void visit(const model::TransformNode&) override { seen += "TransformNode;"; }
    void visit(const model::Node&) override { seen += "Node;"; }
};

TEST(NodeVisitor, EachClassReachesOnlyItsOwnVisit) {
    struct Case {
        const char* name;
        const char* visit;
    };
    // ArgPositionNode dispatches as an ArgAnimationNode and TmpNumberRoot as a plain Node; every
    // other class reaches the overload of its own name.
    const Case cases[] = {
        {"model::Node", "Node;"},
        {"model::TransformNode", "TransformNode;"},
        {"model::BillboardNode", "BillboardNode;"},
        {"model::Bone", "Bone;"},
        {"model::LodNode", "LodNode;"},
        {"model::ArgVisibilityNode", "ArgVisibilityNode;"},
        {"model::ArgAnimationNode", "ArgAnimationNode;"},
        {"model::ArgPositionNode", "ArgAnimationNode;"},
        {"model::ArgAnimatedBone", "ArgAnimatedBone;"},
        {"model::TmpNumberRoot", "Node;"},
    };
    for (const Case& c : cases) {
        model::Ref<model::IObject> object = model::ClassRegistry::instance().create(c.name);
        auto* node = dynamic_cast<model::INode*>(object.get());
        RecordingVisitor visitor;
        node->accept(visitor);
        EXPECT_EQ(visitor.seen, c.visit) << c.name;
        // Through a const pointer the const accept overload runs, and it must reach the same
        // visit.
        const model::INode* constNode = node;
        RecordingVisitor constVisitor;
        constNode->accept(constVisitor);
        EXPECT_EQ(constVisitor.seen, c.visit) << c.name;
    }
}

// Accept visits only the node it is called on: the inserted TransformNode child adds no tag.
TEST(NodeVisitor, AcceptDoesNotWalkChildren) {
    test::TreeGuard guard;
    auto parent = guard.keep(test::make<model::Node>());
    parent->insert(test::make<model::TransformNode>(), nullptr);
    RecordingVisitor visitor;
    parent->accept(visitor);
    EXPECT_EQ(visitor.seen, "Node;");
}

class PropertyRecorder : public model::IPropertyVisitor {
public:
    // Assigned rather than appended, so only the last visit counts.
    std::string seen;
    void visit(model::AnimatedVec4fProperty&) override { seen = "AnimatedVec4f"; }
    void visit(model::AnimatedVec3fProperty&) override { seen = "AnimatedVec3f"; }
    void visit(model::AnimatedVec2fProperty&) override { seen = "AnimatedVec2f"; }
    void visit(model::AnimatedFloatProperty&) override { seen = "AnimatedFloat"; }
    void visit(model::ArgumentProperty&) override { seen = "Argument"; }
    void visit(model::StringProperty&) override { seen = "String"; }
    void visit(model::Vec4fProperty&) override { seen = "Vec4f"; }
    void visit(model::Vec3fProperty&) override { seen = "Vec3f"; }
    void visit(model::Vec2fProperty&) override { seen = "Vec2f"; }
    void visit(model::UIntProperty&) override { seen = "UInt"; }
    void visit(model::FloatProperty&) override { seen = "Float"; }
};

TEST(PropertyVisitor, EachClassReachesItsOwnVisit) {
    // The registry uses the template spellings, while the visitor overloads take the alias types,
    // e.g. Property<float> reaches the FloatProperty overload.
    const std::pair<const char*, const char*> cases[] = {
        {"model::Property<float>", "Float"},
        {"model::Property<unsigned int>", "UInt"},
        {"model::Property<osg::Vec2f>", "Vec2f"},
        {"model::Property<osg::Vec3f>", "Vec3f"},
        {"model::Property<osg::Vec4f>", "Vec4f"},
        {"model::Property<const char*>", "String"},
        {"model::ArgumentProperty", "Argument"},
        {"model::AnimatedProperty<float>", "AnimatedFloat"},
        {"model::AnimatedProperty<osg::Vec2f>", "AnimatedVec2f"},
        {"model::AnimatedProperty<osg::Vec3f>", "AnimatedVec3f"},
        {"model::AnimatedProperty<osg::Vec4f>", "AnimatedVec4f"},
    };
    for (const auto& [name, visit] : cases) {
        model::Ref<model::IObject> object = model::ClassRegistry::instance().create(name);
        PropertyRecorder recorder;
        // The reference form of dynamic_cast throws std::bad_cast if the object is not an
        // IProperty.
        dynamic_cast<model::IProperty&>(*object).accept(recorder);
        EXPECT_EQ(recorder.seen, visit) << name;
    }
}

TEST(BoneInterface, BothNodeAccessorsNameTheBoneItself) {
    model::ClassRegistry& registry = model::ClassRegistry::instance();
    model::Ref<model::Bone> bone = registry.create<model::Bone>();
    model::IBone* part = bone.get();
    EXPECT_EQ(part->getNode(), bone.get());
    // The const overload of getNode is reached by casting the interface pointer to const.
    EXPECT_EQ(static_cast<const model::IBone*>(part)->getNode(), bone.get());
    model::Ref<model::ArgAnimatedBone> animated = registry.create<model::ArgAnimatedBone>();
    // An ArgAnimatedBone also returns itself through IBone.
    EXPECT_EQ(static_cast<model::IBone*>(animated.get())->getNode(), animated.get());
}

}  // namespace
