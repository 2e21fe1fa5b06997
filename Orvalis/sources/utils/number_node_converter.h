// Number-node conversion: every group of digit meshes placed under a temporary number root becomes one
// number node hung on the number root's parent, each vertex tagged with its digit slot (COLOR1). The digits
// leave the render list and the number roots leave the hierarchy. Failures throw kx::ExtException and may
// leave the model half converted. One thread at a time.
#pragma once

#include <cstdint>
#include <functional>

#include "indices.h"
#include "nodes/root_node.h"

namespace model {

// False, and nothing changed, when no render node is a digit.
bool numberNodeConverter(RootNode* root);

}  // namespace model

namespace model::utils {

// The nearest number root among the node (when includeSelf) and its ancestors; empty when none.
Ref<Node> findNumberRoot(Node* node, bool includeSelf);

// Every render node for which the predicate holds leaves the render list; each removed entry takes the
// list's last entry into its slot.
void removeRenderNodesIf(RootNode* root, const std::function<bool(const Ref<BaseRenderNode>&)>& predicate);

// Appends source's indices raised by offset; false, and nothing appended, when the primitive kinds differ.
bool appendIndices(Indices& destination, std::uint32_t offset, const Indices& source);

}  // namespace model::utils
