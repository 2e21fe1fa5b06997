// Animated model properties from argument controllers, for the light and material conversions: the one
// argument of the controller, the keys of its sub-controller plus the controller's static value, sorted and
// reduced within 0.001. A controller with no argument, or with two, throws kx::ExtException naming the object;
// a sub-controller without keys is reported by the key reader and gives a property without keys.
#pragma once

#include <string>

#include "kivrel/IKivrel.h"
#include "property.h"

namespace utils {

// The parameter's controller when it is an argument controller of that class with at least one keyed entry;
// else null.
IKivrel* getArgumentController(Animatable* parameter, Class_ID cid);

void makeAnimatedFloatProperty(model::Ref<model::IProperty>& out, const std::string& name, IKivrel* controller,
                               const MCHAR* objectName);
void makeAnimatedVec3Property(model::Ref<model::IProperty>& out, const std::string& name, IKivrel* controller,
                              const MCHAR* objectName);

}  // namespace utils
