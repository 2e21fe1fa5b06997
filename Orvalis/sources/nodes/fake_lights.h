// Fake lights: render nodes without a mesh that draw a textured sprite (two faces) per light. Omni and spot
// nodes hold light records bound to control entries by index; spot nodes may carry one direction per light.
// The animated variants add an argument and animation data; model::FakeSpotLights3Node keeps its lights as
// vertices. A control index out of range throws std::out_of_range. One thread at a time.
#pragma once

#include <cstdint>

#include <osg/Vec3f>

#include "kx/containers.h"
#include "nodes/render_node.h"

namespace model {

struct FakeOmniLight {
    double position[3] = {0.0, 0.0, 0.0};
    float texCoordsLB[2] = {0.0f, 0.0f};
    float texCoordsRT[2] = {0.0f, 0.0f};
    float size = 0.0f;
    std::uint32_t controlIndex = 0;
};

struct FakeSpotLight : FakeOmniLight {
    float texCoordsLBBack[2] = {0.0f, 0.0f};
    float texCoordsRTBack[2] = {0.0f, 0.0f};
    std::uint8_t hasBackTexCoords = 0;
};

struct FakeSpotControl {
    Ref<Node> controlNode;
    osg::Vec3f direction{0.0f, 0.0f, 0.0f};
};

class FakeOmniLightsNode : public BaseRenderNode {
public:
    static constexpr const char* kClassName = "model::FakeOmniLightsNode";

    FakeOmniLightsNode();
    FakeOmniLightsNode(const FakeOmniLightsNode& other) = default;

    std::uint32_t getType() const override { return NodeType::FakeOmniLightsNode; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }

    std::uint64_t getNumControlNodes() const override { return controlNodes.size(); }
    Ref<Node> getControlNode(std::uint64_t i) const override { return controlNodes[i]; }
    void setControlNode(std::uint64_t i, Ref<Node> node) override { controlNodes[i] = std::move(node); }
    // Moves the lights of slot i, dividing by w.
    bool applyTransform(std::uint32_t i, const osg::Matrixd& m) override;

    void setDamageArgument(std::uint32_t, std::uint32_t) override {}
    std::uint32_t getDamageArgument(std::uint32_t) const override { return kNoArgument; }
    std::uint32_t getNumFaces() const override { return static_cast<std::uint32_t>(2 * lights.size()); }
    // The sprites of slot i, each a cube of its size around its position.
    BoundingBox getBoundingBox(std::uint32_t controlIndex) const override;

    // Takes a copy of the lights and leaves exactly one control entry (the first).
    void setLights(const kx::vector<FakeOmniLight>& list);

    bool canMergeWith(const FakeOmniLightsNode& other, MergeCounters& counters) const;
    // Always a plain omni node: control entries shared by identity, light indices renumbered.
    static Ref<FakeOmniLightsNode> merge(const kx::vector<Ref<FakeOmniLightsNode>>& nodes);

    kx::vector<Ref<Node>> controlNodes;
    kx::vector<FakeOmniLight> lights;
};

class AnimatedFakeOmniLightsNode : public FakeOmniLightsNode {
public:
    static constexpr const char* kClassName = "model::AnimatedFakeOmniLightsNode";

    std::uint32_t getType() const override { return NodeType::AnimatedFakeOmniLightsNode; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }
    void forEachArgument(const std::function<void(std::uint32_t)>& function) const override;

    std::uint32_t argument = kNoArgument;
    kx::vector<float> animationData;
};

class FakeSpotLightsNode : public BaseRenderNode {
public:
    static constexpr const char* kClassName = "model::FakeSpotLightsNode";

    FakeSpotLightsNode();
    FakeSpotLightsNode(const FakeSpotLightsNode& other) = default;

    std::uint32_t getType() const override { return NodeType::FakeSpotLightsNode; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }

    std::uint64_t getNumControlNodes() const override { return controls.size(); }
    Ref<Node> getControlNode(std::uint64_t i) const override { return controls[i].controlNode; }
    void setControlNode(std::uint64_t i, Ref<Node> node) override { controls[i].controlNode = std::move(node); }
    // Moves the lights of slot i (dividing by w) and turns their directions.
    bool applyTransform(std::uint32_t i, const osg::Matrixd& m) override;

    void setDamageArgument(std::uint32_t, std::uint32_t) override {}
    std::uint32_t getDamageArgument(std::uint32_t) const override { return kNoArgument; }
    std::uint32_t getNumFaces() const override { return static_cast<std::uint32_t>(2 * lights.size()); }
    BoundingBox getBoundingBox(std::uint32_t controlIndex) const override;

    // Takes a copy of the lights and leaves exactly one control entry (the first); directions stay.
    virtual void setLights(const kx::vector<FakeSpotLight>& list);
    virtual kx::vector<FakeSpotLight>& getLights() { return lights; }
    virtual const kx::vector<FakeSpotLight>& getLights() const { return lights; }

    // Stored normalised.
    void setControlDirection(std::uint32_t i, const osg::Vec3f& direction);
    // A non-empty list sets version 2 and answers true.
    bool setDirections(kx::span<const osg::Vec3f> list);
    kx::span<const osg::Vec3f> getDirections() const { return {directions.data(), directions.size()}; }

    bool canMergeWith(const FakeSpotLightsNode& other, MergeCounters& counters) const;
    // Always a plain spot node; control entries merge by node and direction.
    static Ref<FakeSpotLightsNode> merge(const kx::vector<Ref<FakeSpotLightsNode>>& nodes);

    kx::vector<FakeSpotControl> controls;
    kx::vector<FakeSpotLight> lights;
    kx::vector<osg::Vec3f> directions;
};

class AnimatedFakeSpotLightsNode : public FakeSpotLightsNode {
public:
    static constexpr const char* kClassName = "model::AnimatedFakeSpotLightsNode";

    std::uint32_t getType() const override { return NodeType::AnimatedFakeSpotLightsNode; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }
    void forEachArgument(const std::function<void(std::uint32_t)>& function) const override;

    std::uint32_t argument = kNoArgument;
    kx::vector<float> animationData;
};

class FakeSpotLights3Node : public BaseRenderNode {
public:
    static constexpr const char* kClassName = "model::FakeSpotLights3Node";

    FakeSpotLights3Node();
    FakeSpotLights3Node(const FakeSpotLights3Node& other) = default;

    std::uint32_t getType() const override { return NodeType::FakeSpotLights3Node; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }

    std::uint64_t getNumControlNodes() const override { return controlNodes.size(); }
    Ref<Node> getControlNode(std::uint64_t i) const override { return controlNodes[i]; }
    void setControlNode(std::uint64_t i, Ref<Node> node) override { controlNodes[i] = std::move(node); }
    bool applyTransform(std::uint32_t i, const osg::Matrixd& m) override;

    void setDamageArgument(std::uint32_t, std::uint32_t) override {}
    std::uint32_t getDamageArgument(std::uint32_t) const override { return kNoArgument; }
    std::uint32_t getNumFaces() const override { return static_cast<std::uint32_t>(2 * vertices.getVertexCount()); }
    BoundingBox getBoundingBox(std::uint32_t controlIndex) const override;

    kx::vector<Ref<Node>> controlNodes;
    Vertices vertices;
};

}  // namespace model
