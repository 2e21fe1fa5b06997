/*
 * Default behaviour of a plain hierarchy node: it has no local matrix, so matrix accumulation and
 * the visibility walk only hand on to the parent, and a matrix pushed down passes through
 * untouched. The node_bodies helpers hold the steps that matrix-bearing subclasses share.
 */
#include "nodes/node.h"

#include "class_registry.h"

namespace model {

void Node::accumulateMatrix(const IModelArguments& arguments, osg::Matrixd& m) const {
    if (const Node* parent = getParent())
        parent->accumulateMatrix(arguments, m);
}

void Node::checkVisibility(const IModelArguments& arguments, const Node*, bool& visible) const {
    if (!visible)
        return;
    if (const Node* parent = getParent())
        parent->checkVisibility(arguments, this, visible);
}

osg::Matrixd& Node::mergeTransform(osg::Matrixd& out, const osg::Matrixd& m, bool) {
    out = m;
    return out;
}

void Node::forEachArgument(const std::function<void(std::uint32_t)>& function) const {
    forEachPropertyArgument(properties_, function);
}

void Node::setVersion(std::uint32_t version) {
    const Ref<UIntProperty> current = getProperty<UIntProperty>(properties_, "__VERSION__");
    // A missing property counts as 0, so setting 0 on an unversioned node adds nothing.
    if ((current ? current->value : 0u) == version)
        return;
    Ref<UIntProperty> property = ClassRegistry::instance().create<UIntProperty>("__VERSION__", version);
    addProperty(properties_, property);
}

namespace node_bodies {

void accumulateThrough(const Node& node, const osg::Matrixd& local, const IModelArguments& arguments,
                       osg::Matrixd& m) {
    m = m * local;
    if (const Node* parent = node.getParent())
        parent->accumulateMatrix(arguments, m);
}

osg::Matrixd& absorb(osg::Matrixd& matrix, osg::Matrixd& out, const osg::Matrixd& m) {
    matrix = matrix * m;
    // An identity out means the node kept the whole matrix and nothing passes further down.
    out.makeIdentity();
    return out;
}

}  // namespace node_bodies

}  // namespace model
