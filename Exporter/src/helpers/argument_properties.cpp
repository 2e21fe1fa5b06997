/*
 * Turns argument controllers into animated model properties. getArgumentController narrows a
 * parameter down to an argument controller of a given class that has a keyed sub-controller; the
 * two make functions then demand exactly one argument, read the keys of that argument's first
 * sub-controller, shift them by the controller's static value and store them, sorted and reduced,
 * in a new float or Vec3 property.
 */
#include "helpers/argument_properties.h"

#include "animation/argument_controllers.h"
#include "animation/key_readers.h"
#include "animation/key_reduction.h"
#include "class_registry.h"
#include "kx/exception.h"
#include "kx/utf8.h"
#include "properties.h"

namespace utils {
namespace {

constexpr float kControllerKeysTolerance = 0.001f;

// The single argument and its sub-controller; `failure` is the text to throw otherwise.
std::pair<int, Control*> singleArgument(IKivrel* controller, const std::string& failure) {
    // Arguments map to their sub-controllers; the property uses the first sub-controller of the
    // only argument.
    ArgumentControllers arguments;
    collectArgumentControllers(arguments, controller, 0);
    if (arguments.size() != 1)
        throw kx::ExtException(failure, __FILE__, __LINE__);
    return {arguments.begin()->first, arguments.begin()->second[0]};
}

template <class P>
void makeProperty(model::Ref<model::IProperty>& out, const std::string& name, int argument,
                  const kx::vector<typename P::Key>& keys) {
    // When the registry gives no property, out is still assigned and ends up null.
    model::Ref<P> property = model::ClassRegistry::instance().create<P>();
    if (property) {
        property->name = name;
        property->argument = static_cast<std::uint32_t>(argument);
        sortAndReduceKeys(property->keys, keys, kControllerKeysTolerance, true);
    }
    out = property;
}

}  // namespace

IKivrel* getArgumentController(Animatable* parameter, Class_ID cid) {
    auto* control = parameter ? static_cast<Control*>(parameter->GetInterface(I_CONTROL)) : nullptr;
    if (!control || control->ClassID() != cid)
        return nullptr;
    // The class id says it is one of the argument controllers.
    auto* controller = static_cast<IKivrel*>(control);
    // Answers the controller as soon as any sub-controller has keys; one whose sub-controllers are
    // all null or unkeyed gives null.
    for (int i = 0; i < controller->GetControllerCount(); ++i) {
        Control* sub = controller->GetController(i);
        if (sub && sub->NumKeys() != 0)
            return controller;
    }
    return nullptr;
}

void makeAnimatedFloatProperty(model::Ref<model::IProperty>& out, const std::string& name, IKivrel* controller,
                               const MCHAR* objectName) {
    const std::string object = wide_to_utf8(objectName);
    const auto [argument, sub] =
        singleArgument(controller, "Argument with name '" + name +
                                       "' MUST have only one argument per parameter. Obj: " + object + ".");
    FloatKeys keys;
    readFloatControllerKeys(keys, sub, object.c_str());
    float rest = 0;
    // Keys are offsets from the controller's absolute static value; e.g. a static value of 0.5 and
    // a key of 0.2 store 0.7.
    controller->GetStaticValue(&rest, CTRL_ABSOLUTE);
    for (auto& key : keys)
        key.value += rest;
    makeProperty<model::AnimatedFloatProperty>(out, name, argument, keys);
}

void makeAnimatedVec3Property(model::Ref<model::IProperty>& out, const std::string& name, IKivrel* controller,
                              const MCHAR* objectName) {
    const std::string object = wide_to_utf8(objectName);
    const auto [argument, sub] =
        singleArgument(controller, "Light source MUST have only one argument per parameter.Obj: " + object + ".");
    Point3Keys keys;
    readPoint3ControllerKeys(keys, sub, object.c_str());
    Point3 rest;
    controller->GetStaticValue(&rest, CTRL_ABSOLUTE);
    // Each key's vector is shifted by the static point, component by component.
    for (auto& key : keys)
        key.value += osg::Vec3f(rest.x, rest.y, rest.z);
    makeProperty<model::AnimatedVec3fProperty>(out, name, argument, keys);
}

}  // namespace utils
