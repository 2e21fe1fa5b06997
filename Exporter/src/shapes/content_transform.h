// Content whose geometry lies in the host object's space hangs from a transform node of its own holding the
// object's offset from its node.
#pragma once

#include "host/node.h"
#include "nodes/node.h"

// A new transform node with the node's object offset at t, appended as the last child of parent; named after
// the host node when `named`.
model::Ref<model::Node> appendObjectOffsetNode(const model::Ref<model::Node>& parent, INode* node, TimeValue t,
                                               bool named);
