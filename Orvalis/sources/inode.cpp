#include "inode.h"

#include "class_registry.h"
#include "node_type.h"

namespace model {

Ref<INode> INode::clone() const {
    Ref<IObject> copy = ClassRegistry::instance().clone(*this, getNodeClassName(getType()));
    return Ref<INode>(static_cast<INode*>(copy.get()));
}

}  // namespace model
