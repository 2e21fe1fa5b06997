// Argument animation of a host node as model nodes: the argument controllers on its position, rotation and scale
// (recognised by class id) become one animation node, and an argument visibility controller one visibility node.
// Channels come in ascending argument order, so the file never depends on a map's order. Host UI thread only.
#pragma once

#include "host/node.h"
#include "kx/containers.h"
#include "nodes/arg_animation_node.h"
#include "nodes/arg_visibility_node.h"

class IKivrel;

// Empty when no argument controller gives a usable entry. Unnamed; the base values are the static parts of the
// argument controllers and, for the others, the plain sub-controllers' values at time 0.
model::Ref<model::ArgAnimationNode> readArgAnimation(INode* node);

// The argument visibility of the nodes of one export. Empty without an argument visibility controller or when no
// entry gives ranges. Named after the host node. An entry without keys is skipped and reported to the export error
// list: each sub-controller without keys once, at the first node that has it, and every node that has one at least
// once; without shared controllers that is once for each such entry. A visibility controller is read once and what
// it gave reused for every node that shares it, so the scene must not change in between.
class ArgVisibilityReader {
public:
    model::Ref<model::ArgVisibilityNode> read(INode* node);

private:
    struct Reading {
        kx::vector<model::ArgVisibilityNode::Entry> entries;
        bool keyless = false;  // an entry without keys
        int firstMet = 0;      // sub-controllers without keys that no controller read before held
    };
    Reading readController(IKivrel* visibility);
    kx::unordered_map<IKivrel*, Reading> readings_;
    kx::unordered_set<Control*> keyless_;
};
