// Render-node merging: render nodes that share one material object, carry equal properties and hang where
// no visibility or level-of-detail switch separates their control nodes become one node, each source one
// part of it. Render, fake omni, fake spot and number nodes are merged, each class on its own; the merged
// nodes, and the nodes of one-member groups, move to the end of the render list class by class. A render
// node with a water mask is never merged. Materials equal in content are shared first.
#pragma once

#include <cstdint>

#include "kx/containers.h"
#include "nodes/root_node.h"

namespace model {

// One group: its leader first, then the nodes the leader accepted, in list order.
template <class T>
using MergeGroup = kx::vector<Ref<T>>;

// The groups of one class, in order of their leaders' first appearance. A candidate joins the first group
// whose leader accepts it, else leads a new group.
template <class T>
kx::vector<MergeGroup<T>> groupMergeableNodes(const RootNode* root, MergeCounters& counters);

// Throws what unifyEqualMaterials, the merge tests and the merges throw, before the list changes (equal
// materials may already be shared).
void mergeRenderNodes(RootNode* root);

}  // namespace model
