// Argument animation of a host node as model nodes: the argument controllers on its position, rotation and scale
// (recognised by class id) become one animation node, and an argument visibility controller one visibility node.
// Channels come in ascending argument order, so the file never depends on a map's order. Host UI thread only.
#pragma once

#include "animation/key_readers.h"
#include "host/node.h"
#include "kx/containers.h"
#include "nodes/arg_animation_node.h"
#include "nodes/arg_visibility_node.h"

class IKivrel;

// The argument animation of the nodes of one export: empty when no argument controller gives a usable entry.
// Unnamed; the base values are the static parts of the argument controllers and, for the others, the plain
// sub-controllers' values at time 0. The keys of a keyed sub-controller are read and reduced once and reused for
// every node whose argument controllers hold it, so the scene must not change in between.
class ArgAnimationReader {
public:
    model::Ref<model::ArgAnimationNode> read(INode* node);

private:
    struct ScaleKeys {
        RotationKeys orientations;
        PositionKeys factors;
    };
    const PositionKeys& positionKeys(Control* keyed);
    const RotationKeys& rotationKeys(Control* keyed);
    const ScaleKeys& scaleKeys(Control* keyed);

    // Looked up, never walked: their order reaches nothing.
    kx::unordered_map<Control*, PositionKeys> positions_;
    kx::unordered_map<Control*, RotationKeys> rotations_;
    kx::unordered_map<Control*, ScaleKeys> scales_;
};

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

// What one export reads of its nodes' argument controllers.
struct ArgumentReaders {
    ArgAnimationReader animations;
    ArgVisibilityReader visibilities;
};
