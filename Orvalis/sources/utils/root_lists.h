// Filters of the root's render and shell lists.
#pragma once

#include "nodes/root_node.h"

namespace model {

// Keeps, in order, the render nodes that draw at least one face.
void removeFacelessRenderNodes(RootNode* root);
// Keeps, in order, the shell nodes that are not empty.
void removeEmptyShellNodes(RootNode* root);
// Removes every entry that is the node: the list's last entry moves into the freed slot.
void removeFromRenderList(RootNode* root, const BaseRenderNode* node);
// The same as removing each node in turn, in time linear in the list; a node that stands in k slots adds k^2.
void removeFromRenderList(RootNode* root, const kx::vector<const BaseRenderNode*>& nodes);

}  // namespace model
