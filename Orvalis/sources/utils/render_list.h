// Removal from a root's render-node list. A removed entry takes the list's last entry into its slot, so the
// order of the remaining nodes changes where the removed one was not last.
#pragma once

#include <functional>

#include "nodes/root_node.h"

namespace model::utils {

// Every render node for which the predicate holds, asked once per node in list order, leaves the list.
void removeRenderNodesIf(RootNode* root, const std::function<bool(const Ref<BaseRenderNode>&)>& predicate);

}  // namespace model::utils
