/*
 * Decides subtree visibility from argument values. Each node tests its own entries and, while
 * still visible, hands the check to its parent, so every visibility node above must also pass. It
 * also reports the arguments a node uses and gathers them across a hierarchy.
 */
#include "nodes/arg_visibility_node.h"

#include <algorithm>

#include "nodes/tree_walk.h"

namespace model {

void ArgVisibilityNode::checkVisibility(const IModelArguments& arguments, const Node*, bool& visible) const {
    for (const Entry& entry : entries_) {
        const double value = static_cast<double>(arguments.getArgumentValue(entry.argument));
        const bool inside = std::any_of(entry.ranges.begin(), entry.ranges.end(),
                                        [&](const Range& range) { return range.from <= value && value < range.to; });
        if (!inside) {
            visible = false;
            return;
        }
    }
    // Reached only when every entry matched; the parent continues the check with this node as the
    // child.
    if (const Node* parent = getParent())
        parent->checkVisibility(arguments, this, visible);
}

void ArgVisibilityNode::forEachArgument(const std::function<void(std::uint32_t)>& function) const {
    Node::forEachArgument(function);
    for (const Entry& entry : entries_)
        if (entry.argument != kNoArgument)
            function(entry.argument);
}

bool ArgVisibilityNode::isEmpty() const {
    return std::all_of(entries_.begin(), entries_.end(), [](const Entry& entry) { return entry.ranges.empty(); });
}

void initCreated(ArgVisibilityNode& node, const kx::vector<ArgVisibilityNode::Entry>& entries) {
    node.getEntries() = entries;
}

kx::unordered_set<std::uint32_t> getArgumentsList(const Node* top) {
    kx::unordered_set<std::uint32_t> arguments;
    // Duplicate arguments from several nodes collapse in the set.
    visitNodes(top, [&](const Node* node) {
        node->forEachArgument([&](std::uint32_t argument) { arguments.insert(argument); });
        return true;
    });
    return arguments;
}

}  // namespace model
