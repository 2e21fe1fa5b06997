// The model nodes that carry one host node's transform: an optional argument visibility node, then one node
// named after the host node (a transform node, a bone, an argument animation node or an animated bone) holding
// the transform relative to the host parent. Bones also get their inverse bind matrix, the node's user
// properties and their slot in the bone registry. Problems go to the export error list; the chain is still built
// so the walk can go on. Host UI thread only.
#pragma once

#include "host/node.h"
#include "nodes/node.h"
#include "scene/bones_registry.h"
#include "scene/node_params.h"
#include "walk/argument_animation.h"

// Takes `parent` and returns the node under which the host node's content and children go: the new chain end, or
// `parent` itself for a non-bone typed "ik_bone", for which nothing is built. `arguments` are the export's.
model::Ref<model::Node> buildTransformChain(BonesRegistry& bones, model::Ref<model::Node> parent, INode* node,
                                           const NodeParams& params, TimeValue t, ArgumentReaders& arguments);
