// The registration table: one row per registered class name, in registration order. Argument-animation
// nodes are registered under their three stored type names as well.
#include "class_registry.h"
#include "nodes/arg_animation_node.h"
#include "nodes/arg_visibility_node.h"
#include "nodes/fake_lights.h"
#include "nodes/lod_node.h"
#include "nodes/root_node.h"
#include "nodes/transform_node.h"
#include "properties.h"

namespace model {

namespace {

const ClassRegistration kRegistrations[] = {
    {"model::FakeOmniLightsNode", &makeFactory<FakeOmniLightsNode>},
    {"model::AnimatedFakeOmniLightsNode", &makeFactory<AnimatedFakeOmniLightsNode>},
    {"model::AnimatedFakeSpotLightsNode", &makeFactory<AnimatedFakeSpotLightsNode>},
    {"model::FakeSpotLightsNode", &makeFactory<FakeSpotLightsNode>},
    {"model::FakeSpotLights3Node", &makeFactory<FakeSpotLights3Node>},
    {"model::NumberNode", &makeFactory<NumberNode>},
    {"model::RootNode", &makeFactory<RootNode>},
    {"model::Node", &makeFactory<Node>},
    {"model::RenderNode", &makeFactory<RenderNode>},
    {"model::LightNode", &makeFactory<LightNode>},
    {"model::TransformNode", &makeFactory<TransformNode>},
    {"model::BillboardNode", &makeFactory<BillboardNode>},
    {"model::SkinNode", &makeFactory<SkinNode>},
    {"model::ShellNode", &makeFactory<ShellNode>},
    {"model::ShellSkinNode", &makeFactory<ShellSkinNode>},
    {"model::SegmentsNode", &makeFactory<SegmentsNode>},
    {"model::LodNode", &makeFactory<LodNode>},
    {"model::ArgVisibilityNode", &makeFactory<ArgVisibilityNode>},
    {"model::ArgAnimationNode", &makeFactory<ArgAnimationNode>},
    {"model::ArgScaleNode", &makeFactory<ArgAnimationNode>},
    {"model::ArgRotationNode", &makeFactory<ArgAnimationNode>},
    {"model::ArgPositionNode", &makeFactory<ArgAnimationNode>},
    {"model::Connector", &makeFactory<Connector>},
    {"model::Bone", &makeFactory<Bone>},
    {"model::ArgAnimatedBone", &makeFactory<ArgAnimatedBone>},
    {"model::Property<float>", &makeFactory<FloatProperty>},
    {"model::Property<unsigned int>", &makeFactory<UIntProperty>},
    {"model::Property<osg::Vec2f>", &makeFactory<Vec2fProperty>},
    {"model::Property<osg::Vec3f>", &makeFactory<Vec3fProperty>},
    {"model::Property<osg::Vec4f>", &makeFactory<Vec4fProperty>},
    {"model::Property<const char*>", &makeFactory<StringProperty>},
    {"model::ArgumentProperty", &makeFactory<ArgumentProperty>},
    {"model::AnimatedProperty<float>", &makeFactory<AnimatedFloatProperty>},
    {"model::AnimatedProperty<osg::Vec2f>", &makeFactory<AnimatedVec2fProperty>},
    {"model::AnimatedProperty<osg::Vec3f>", &makeFactory<AnimatedVec3fProperty>},
    {"model::AnimatedProperty<osg::Vec4f>", &makeFactory<AnimatedVec4fProperty>},
    {"model::TmpNumberRoot", &makeFactory<TmpNumberRoot>},
};

}  // namespace

std::pair<const ClassRegistration*, std::size_t> registrationTable() {
    return {kRegistrations, std::size(kRegistrations)};
}

}  // namespace model
