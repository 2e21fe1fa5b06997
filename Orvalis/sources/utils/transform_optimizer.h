// The transform optimiser: simplifies the hierarchy under a root in place. Identity transforms, keyless
// animation nodes and empty visibility switches become cheaper nodes, plain grouping nodes and uncontrolled
// leaves go, static matrices are pushed into child transforms and into attached geometry, and a plain top
// node with one child gives way to it. Every attached node's geometry stays where it was in the model.
// The passes report nothing and throw nothing of their own; each returns how much it changed, which only
// decides whether optimizeTransformations repeats. One thread at a time; the tree must not be shared meanwhile.
#pragma once

#include <cstdint>
#include <functional>

#include "kx/containers.h"
#include "nodes/root_node.h"

namespace model {

// Runs the passes until one round changes nothing. Removed nodes are renamed "_DELETED_" at the end.
void optimizeTransformations(RootNode* root);

}  // namespace model

namespace model::utils {

// What the passes ask of and tell the root. Bound to one root for one optimizeTransformations call.
struct NodeHelpers {
    struct ControlledSlot {
        Ref<BaseNode> node;
        int slot;
    };

    // Unlinks the node from its parent and keeps it alive until the optimisation ends.
    std::function<void(Ref<Node>)> onNodeRemoved;
    // Every slot that names the first node names the second; true when a slot was set.
    std::function<bool(const Node*, Ref<Node>)> replaceControlNode;
    std::function<void(Ref<Node>)> setTransformRoot;
    std::function<bool(const Node*)> isControlNode;
    // Connectors, lights, shells, render nodes, each in list order, slots ascending.
    std::function<kx::vector<ControlledSlot>(const Node*)> getControlledNodes;
    // Points one slot of an attached node at a hierarchy node (the node may refuse it, as a skin does).
    std::function<void(const ControlledSlot&, Ref<Node>)> setControlNode;
};

// Helpers over root; removed nodes are appended to `removed`, which must outlive the helpers' use. They keep
// an index from hierarchy nodes to the slots naming them, so the attached nodes' slots must change only
// through the helpers while they are in use, and the root's attached-node lists must not change at all.
NodeHelpers makeNodeHelpers(RootNode* root, kx::vector<Ref<Node>>& removed);

// Each pass collects its candidates in one pre-order walk from start, then changes them in that order.
std::uint64_t replaceEmptyNodes(Ref<Node> start, const NodeHelpers& helpers);
std::uint64_t removeDummyNodes(Ref<Node> start, const NodeHelpers& helpers);
std::uint64_t removeDeadEnds(Ref<Node> start, const NodeHelpers& helpers);

}  // namespace model::utils
