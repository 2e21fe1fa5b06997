/*
 * Defaults for nodes outside the hierarchy: no geometry to move, and only property arguments are
 * reported.
 */
#include "nodes/base_node.h"

namespace model {

bool BaseNode::applyTransform(std::uint32_t, const osg::Matrixd&) { return false; }

void BaseNode::forEachArgument(const std::function<void(std::uint32_t)>& function) const {
    forEachPropertyArgument(properties_, function);
}

}  // namespace model
