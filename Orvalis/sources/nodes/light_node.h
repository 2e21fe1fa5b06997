// model::LightNode: an omni or spot light placed by one control node. Its parameters are whole properties
// (static or animated) that the owner replaces. Setting a volume parameter or a light type away from its
// default raises the node version from 2 to 3; only then are they written.
#pragma once

#include <cstdint>

#include "material.h"
#include "nodes/base_node.h"
#include "nodes/node.h"

namespace model {

class LightNode : public BaseNode {
public:
    static constexpr const char* kClassName = "model::LightNode";
    static constexpr std::uint32_t kNoLightType = 4;

    LightNode();
    LightNode(const LightNode& other) = default;

    std::uint32_t getType() const override { return NodeType::LightNode; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }

    std::uint64_t getNumControlNodes() const override { return 1; }
    Ref<Node> getControlNode(std::uint64_t) const override { return controlNode; }
    void setControlNode(std::uint64_t, Ref<Node> node) override { controlNode = std::move(node); }
    // Property arguments, then those of the seven light parameters (not the volume ones).
    void forEachArgument(const std::function<void(std::uint32_t)>& function) const override;

    std::uint32_t getLightType() const { return lightType; }
    // 4 (none) is ignored, so a type once set stays.
    void setLightType(std::uint32_t type);
    // Taken only as a static float that differs from the default (0, 1, 0); anything else is ignored.
    void setRadiusFactor(const Ref<IProperty>& property);
    void setDensityFactor(const Ref<IProperty>& property);
    void setNearDistance(const Ref<IProperty>& property);

    Ref<Node> controlNode;
    Ref<IProperty> radiusFactor;
    Ref<IProperty> densityFactor;
    Ref<IProperty> nearDistance;
    std::uint32_t lightType = kNoLightType;
    std::uint32_t spot = 0;
    Ref<IProperty> color;
    Ref<IProperty> brightness;
    Ref<IProperty> phi;
    Ref<IProperty> theta;
    Ref<IProperty> distance;
    Ref<IProperty> specularAmount;
    Ref<IProperty> softness;
    Texture texture;
};

}  // namespace model
