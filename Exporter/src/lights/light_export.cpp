/*
 * Converts host omni and spot lights into model light nodes and attaches them to the scene. Each
 * parameter is looked up by path under "Parameters". It becomes an animated property when driven
 * by the argument controller class and a static value otherwise. Light state is evaluated once at
 * the export time, and user properties are parsed from the node text. The attach step puts a new
 * transform under the parent, makes it control the light, and adds the light to the root's light
 * list.
 */
#include "lights/light_export.h"

#include <numbers>

#include "animation/key_reduction.h"
#include "class_registry.h"
#include "helpers/argument_properties.h"
#include "helpers/matrices.h"
#include "helpers/scene_lookups.h"
#include "kx/exception.h"
#include "kx/utf8.h"
#include "lights/light_texture.h"
#include "lights/light_user_properties.h"
#include "nodes/transform_node.h"
#include "properties.h"

namespace {

// The tolerance is applied after conversion, so it is in radians.
constexpr float kAngleKeysTolerance = 0.0001f;

Animatable* findParameter(GenLight* light, const MCHAR* name, const char* missing) {
    Animatable* parameter = utils::findSubAnimByPath(light, {u"Parameters", name});
    if (!parameter)
        throw kx::ExtException(missing, __FILE__, __LINE__);
    return parameter;
}

// The parameter's argument controller of class `cid`; null for a constant parameter.
IKivrel* argumentControllerOf(Animatable* parameter, Class_ID cid) {
    // A parameter without a controller interface is treated as constant. A controller of any other
    // class aborts the whole light with an exception.
    auto* control = static_cast<Control*>(parameter->GetInterface(I_CONTROL));
    if (!control)
        return nullptr;
    if (control->ClassID() != cid)
        throw kx::ExtException("Unsupported controller.", __FILE__, __LINE__);
    return static_cast<IKivrel*>(control);
}

model::Ref<model::IProperty> floatParameter(INode* node, Animatable* parameter, const char* name, float value) {
    model::Ref<model::IProperty> property;
    if (IKivrel* controller = argumentControllerOf(parameter, KIVREL_FLOAT_CLASS_ID))
        utils::makeAnimatedFloatProperty(property, name, controller, node->GetName());
    else
        property = model::ClassRegistry::instance().create<model::FloatProperty>(name, value);
    return property;
}

// For example, 90 degrees gives about 1.5708.
float toRadians(float degrees) { return static_cast<float>(degrees * std::numbers::pi / 180.0); }

model::Ref<model::IProperty> angleParameter(INode* node, Animatable* parameter, const char* name, float degrees) {
    model::Ref<model::IProperty> property = floatParameter(node, parameter, name, toRadians(degrees));
    // Animated keys arrive in degrees, so each one is converted here. Only then are they sorted
    // and reduced, so the tolerance works on radian values.
    if (auto* animated = dynamic_cast<model::AnimatedFloatProperty*>(property.get())) {
        for (auto& key : animated->keys)
            key.value = toRadians(key.value);
        sortAndReduceKeys(animated->keys, animated->keys, kAngleKeysTolerance, true);
    }
    return property;
}

struct LightInputs {
    model::PropertyList properties;
    LightState state;
};

LightInputs readLightInputs(INode* node, GenLight* light, TimeValue t) {
    // The properties are parsed before state evaluation. A parser exception therefore leaves the
    // light unevaluated.
    LightInputs inputs{parseLightUserProperties(node), {}};
    Interval valid;
    // The validity interval is discarded, so the state is a snapshot at t.
    light->EvalLightState(t, valid, &inputs.state);
    return inputs;
}

// An omni light; colour and brightness are read at time 0, the distance at the export time.
model::Ref<model::LightNode> makeLightNode(INode* node, GenLight* light, const LightInputs& inputs) {
    model::Ref<model::LightNode> result = model::ClassRegistry::instance().create<model::LightNode>();
    result->setName(wide_to_utf8(node->GetName()).c_str());
    // Cleared here; createSpotLightNode sets it again after this returns.
    result->spot = 0;

    Animatable* color = findParameter(light, u"Color", "Can't get parameter 'Color'.");
    if (IKivrel* controller = argumentControllerOf(color, KIVREL_POINT3_CLASS_ID)) {
        utils::makeAnimatedVec3Property(result->color, "Color", controller, node->GetName());
    } else {
        const Point3 rgb = light->GetRGBColor(0);
        result->color = model::ClassRegistry::instance().create<model::Vec3fProperty>("Color", rgb.x, rgb.y, rgb.z);
    }
    Animatable* multiplier = findParameter(light, u"Multiplier", "Can't get parameter 'Multiplier'.");
    result->brightness = floatParameter(node, multiplier, "Brightness", light->GetIntensity(0));
    Animatable* distance = findParameter(light, u"Attenuation Far End", "Can't get distance of light.");
    // Unlike colour and brightness, the static distance comes from the state evaluated at the
    // export time.
    result->distance = floatParameter(node, distance, "Distance", inputs.state.attenEnd);

    applyLightUserProperties(inputs.properties, *result);
    return result;
}

}  // namespace

model::Ref<model::LightNode> createLightNode(INode* node, GenLight* light, TimeValue t) {
    return makeLightNode(node, light, readLightInputs(node, light, t));
}

model::Ref<model::LightNode> createSpotLightNode(INode* node, GenLight* light, TimeValue t) {
    const LightInputs inputs = readLightInputs(node, light, t);
    model::Ref<model::LightNode> result = makeLightNode(node, light, inputs);
    // Must follow makeLightNode, which always resets the flag to 0.
    result->spot = 1;
    Animatable* hotspot = findParameter(light, u"Hotspot", "Can't get parameter 'Hotspot'.");
    Animatable* falloff = findParameter(light, u"Falloff", "Can't get parameter 'Falloff'.");
    // The hotspot and falloff sizes from the state are in degrees, and angleParameter turns them
    // into radians.
    result->phi = angleParameter(node, hotspot, "Phi", inputs.state.hotsize);
    result->theta = angleParameter(node, falloff, "Theta", inputs.state.fallsize);
    setLightTexture(inputs.properties, light, *result);
    applyLightUserProperties(inputs.properties, *result);
    applyVolumeLightProperties(inputs.properties, *result);
    return result;
}

void attachLightNode(const model::Ref<model::RootNode>& root, const model::Ref<model::Node>& parent, INode* node,
                     const model::Ref<model::LightNode>& light, TimeValue t) {
    // Host lights and model lights point along different local axes.
    const osg::Matrixd turn(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1);
    auto transform =
        model::ClassRegistry::instance().create<model::TransformNode>(utils::getObjectOffsetMatrix(node, t) * turn);
    transform->setName(wide_to_utf8(node->GetName()).c_str());
    parent->insert(transform, {});
    // The light is placed only through this transform. It goes to the root's light list, not to
    // its render nodes.
    light->setControlNode(0, transform);
    root->lightNodes.push_back(light);
}

void exportOmniLight(const model::Ref<model::RootNode>& root, model::Ref<model::Node> parent, INode* node,
                     GenLight* light, TimeValue t) {
    if (model::Ref<model::LightNode> result = createLightNode(node, light, t))
        attachLightNode(root, parent, node, result, t);
}

void exportSpotLight(const model::Ref<model::RootNode>& root, model::Ref<model::Node> parent, INode* node,
                     GenLight* light, TimeValue t) {
    if (model::Ref<model::LightNode> result = createSpotLightNode(node, light, t))
        attachLightNode(root, parent, node, result, t);
}
