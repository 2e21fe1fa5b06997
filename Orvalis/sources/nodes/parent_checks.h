// Questions about a control node's place in the hierarchy that the merge tests ask.
#pragma once

#include "nodes/node.h"
#include "nodes/tree_walk.h"

namespace model {

// True when a T lies on the parent chain from `from` (included) up to `stop` (excluded), or up to the top
// when stop is not on the chain.
template <class T>
bool checkParentNodes(const Node* from, const Node* stop) {
    bool found = false;
    visitParents(from, [&](const Node* node) {
        if (node == stop)
            return false;
        found = dynamic_cast<const T*>(node) != nullptr;
        return !found;
    });
    return found;
}

// The refusal reason of two control nodes' places: 5 for a visibility node between either and their common
// parent, 6 when that parent is a level-of-detail node, else 0.
std::uint32_t hierarchyMergeRefusal(const Node* a, const Node* b);

}  // namespace model
