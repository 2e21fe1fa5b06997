// Argument animation of a host node as model nodes: the argument controllers on its position, rotation and scale
// (recognised by class id) become one animation node, and an argument visibility controller one visibility node.
// Channels come in ascending argument order, so the file never depends on a map's order. Host UI thread only.
#pragma once

#include "host/node.h"
#include "nodes/arg_animation_node.h"
#include "nodes/arg_visibility_node.h"

// Empty when no argument controller gives a usable entry. Unnamed; the base values are the static parts of the
// argument controllers and, for the others, the plain sub-controllers' values at time 0.
model::Ref<model::ArgAnimationNode> readArgAnimation(INode* node);

// Empty without an argument visibility controller or when no entry gives ranges. An entry without keys is
// reported to the export error list and skipped. Named after the host node.
model::Ref<model::ArgVisibilityNode> readArgVisibility(INode* node);
