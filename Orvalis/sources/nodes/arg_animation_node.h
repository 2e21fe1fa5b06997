// Argument-animated transforms: base position, rotation and scale plus channels, each bound to one animation
// argument and holding keys (strictly increasing times) that map the argument's value to a translation,
// rotation or scaling. The animated bone is the same node with the bone interface.
#pragma once

#include <cstdint>

#include <osg/Matrixd>
#include <osg/Quat>
#include <osg/Vec3d>

#include "kx/containers.h"
#include "nodes/transform_node.h"

namespace model {

class ArgAnimationNode : public TransformNode {
public:
    static constexpr const char* kClassName = "model::ArgAnimationNode";

    struct VectorKey {
        double time = 0.0;
        osg::Vec3d value;
    };
    struct RotationKey {
        double time = 0.0;
        osg::Quat value;
    };
    struct PositionChannel {
        std::uint32_t argument = kNoArgument;
        kx::vector<VectorKey> keys;
    };
    struct RotationChannel {
        std::uint32_t argument = kNoArgument;
        kx::vector<RotationKey> keys;
    };
    struct ScaleChannel {
        std::uint32_t argument = kNoArgument;
        kx::vector<RotationKey> orientationKeys;
        kx::vector<VectorKey> scaleKeys;
    };

    std::uint32_t getType() const override { return NodeType::ArgAnimationNode; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }

    std::uint32_t getMergePolicy() const override { return MergePolicy::Absorb; }
    // The node's matrix is applied after the animated parts.
    void applyMatrix(const osg::Matrixd& m) override { matrix = matrix * m; }
    // Position only: ArgPositionNode; rotation only: ArgRotationNode; neither: ArgScaleNode.
    std::uint32_t getStoredType() const override;
    void accumulateMatrix(const IModelArguments& arguments, osg::Matrixd& m) const override;
    osg::Matrixd& mergeTransform(osg::Matrixd& out, const osg::Matrixd& m, bool pushDown) override;
    // Property arguments, then those of the position, rotation and scale channels.
    void forEachArgument(const std::function<void(std::uint32_t)>& function) const override;
    // True when no channel holds a key.
    virtual bool hasNoKeys() const;

    // out := out * the local matrix for the argument values.
    void calcLocalMatrix(const IModelArguments& arguments, osg::Matrixd& out) const;

    kx::vector<PositionChannel>& getPositionChannels() { return positionChannels; }
    kx::vector<RotationChannel>& getRotationChannels() { return rotationChannels; }
    kx::vector<ScaleChannel>& getScaleChannels() { return scaleChannels; }
    const kx::vector<PositionChannel>& getPositionChannels() const { return positionChannels; }
    const kx::vector<RotationChannel>& getRotationChannels() const { return rotationChannels; }
    const kx::vector<ScaleChannel>& getScaleChannels() const { return scaleChannels; }
    void setPositionChannels(const kx::vector<PositionChannel>& channels);
    void setRotationChannels(const kx::vector<RotationChannel>& channels);
    void setScaleChannels(const kx::vector<ScaleChannel>& channels);

    kx::vector<PositionChannel> positionChannels;
    kx::vector<RotationChannel> rotationChannels;
    kx::vector<ScaleChannel> scaleChannels;
    osg::Vec3d position{0.0, 0.0, 0.0};
    osg::Quat rotation{0.0, 0.0, 0.0, 1.0};
    osg::Quat scaleOrientation{0.0, 0.0, 0.0, 1.0};
    osg::Vec3d scale{1.0, 1.0, 1.0};
};

class ArgAnimatedBone : public ArgAnimationNode, public IBone {
public:
    static constexpr const char* kClassName = "model::ArgAnimatedBone";

    std::uint32_t getType() const override { return NodeType::ArgAnimatedBone; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }

    std::uint32_t getMergePolicy() const override { return MergePolicy::Block; }
    void applyMatrix(const osg::Matrixd&) override {}
    std::uint32_t getStoredType() const override { return NodeType::ArgAnimatedBone; }

    const Node* getNode() const override { return this; }
    Node* getNode() override { return this; }
    // The animated part is evaluated per argument values; as a plain local matrix the bone has the identity.
    const osg::Matrixd& getLocalMatrix() const override;
};

// The animation part of the new bone is assigned from source; its bone part keeps the identity.
void initCreated(ArgAnimatedBone& bone, const ArgAnimationNode& source);

// Sampling at t: clamped to the first and last keys, linear (vectors) or spherical (rotations) between.
// False and out untouched for an empty list.
bool sampleVectorKeys(const kx::vector<ArgAnimationNode::VectorKey>& keys, double t, osg::Vec3d& out);
bool sampleRotationKeys(const kx::vector<ArgAnimationNode::RotationKey>& keys, double t, osg::Quat& out);

}  // namespace model
