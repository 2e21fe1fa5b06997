/*
 * Sets up light nodes with default float and colour properties created through the class registry,
 * starting at version 2. setLightType and the three volume setters raise the version to 3, but
 * only when they receive a value other than the default; otherwise the node and its property stay
 * unchanged. forEachArgument reports the arguments of the animated light properties after the base
 * node's property arguments.
 */
#include "nodes/light_node.h"

#include "class_registry.h"

namespace model {

namespace {

Ref<IProperty> makeFloat(const char* name, float value) {
    return ClassRegistry::instance().create<FloatProperty>(name, value);
}

// Null and non-float properties fail the cast and are refused. For example, setDensityFactor with
// 1.0 is ignored, so the node keeps version 2 and its default property.
bool takesVolume(const Ref<IProperty>& property, float defaultValue) {
    const auto* value = dynamic_cast<const FloatProperty*>(property.get());
    return value && value->value != defaultValue;
}

}  // namespace

LightNode::LightNode()
    : radiusFactor(makeFloat("radiusFactor", 0.0f)),
      densityFactor(makeFloat("densityFactor", 1.0f)),
      nearDistance(makeFloat("nearDistance", 0.0f)),
      color(ClassRegistry::instance().create<Vec3fProperty>("color", 0.0f, 0.0f, 0.0f)),
      brightness(makeFloat("brightness", 0.0f)),
      phi(makeFloat("phi", 0.0f)),
      theta(makeFloat("theta", 0.0f)),
      distance(makeFloat("distance", 0.0f)),
      specularAmount(makeFloat("specularAmount", 1.0f)),
      softness(makeFloat("softness", 0.0f)) {
    setVersion(2);
}

void LightNode::forEachArgument(const std::function<void(std::uint32_t)>& function) const {
    BaseNode::forEachArgument(function);
    // Only these seven fields are checked; radiusFactor, densityFactor and nearDistance are not.
    for (const Ref<IProperty>* field : {&color, &brightness, &phi, &theta, &distance, &specularAmount, &softness}) {
        if (const auto* animated = dynamic_cast<const IAnimatedProperty*>(field->get());
            animated && animated->argument != kNoArgument)
            function(animated->argument);
    }
}

void LightNode::setLightType(std::uint32_t type) {
    // kNoLightType is ignored, leaving both the type and the version as they were.
    if (type == kNoLightType)
        return;
    setVersion(3);
    lightType = type;
}

void LightNode::setRadiusFactor(const Ref<IProperty>& property) {
    if (!takesVolume(property, 0.0f))
        return;
    setVersion(3);
    radiusFactor = property;
}

void LightNode::setDensityFactor(const Ref<IProperty>& property) {
    if (!takesVolume(property, 1.0f))
        return;
    setVersion(3);
    densityFactor = property;
}

void LightNode::setNearDistance(const Ref<IProperty>& property) {
    if (!takesVolume(property, 0.0f))
        return;
    setVersion(3);
    nearDistance = property;
}

}  // namespace model
