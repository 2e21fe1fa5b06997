// Key readers: the keys of a host controller as model keys, each key's time in seconds (ticks / 4800) with the
// controller's absolute value at that time, in the controller's own key order. A null controller gives empty
// lists. Float and point3 controllers without keys are reported to the export error list with the node's name;
// the others report nothing. Rotations are made closest to the previous key (so the signs do not flip) and
// stored as (-x, -y, -z, w); scale keys give an orientation list read the same way and a factor list.
// Host user-interface thread only.
#pragma once

#include "host/control.h"
#include "kx/containers.h"
#include "nodes/arg_animation_node.h"
#include "properties.h"

using FloatKeys = kx::vector<model::AnimatedFloatProperty::Key>;
using Point3Keys = kx::vector<model::AnimatedVec3fProperty::Key>;
using PositionKeys = kx::vector<model::ArgAnimationNode::VectorKey>;
using RotationKeys = kx::vector<model::ArgAnimationNode::RotationKey>;

void readFloatControllerKeys(FloatKeys& out, Control* controller, const char* nodeName);
void readPoint3ControllerKeys(Point3Keys& out, Control* controller, const char* nodeName);
void readPositionControllerKeys(PositionKeys& out, Control* controller, const char* nodeName);
void readRotationControllerKeys(RotationKeys& out, Control* controller, const char* nodeName);
void readScaleControllerKeys(RotationKeys& orientations, PositionKeys& scales, Control* controller,
                             const char* nodeName);

// Host ticks as model seconds.
double keyTimeSeconds(TimeValue t);
