/*
 * Matrix bodies of the transform nodes. Accumulation delegates to a shared helper. Merging folds
 * an incoming matrix into the node's own, keeping the product in the node, or handing it to the
 * caller when pushing down.
 */
#include "nodes/transform_node.h"

namespace model {

void TransformNode::accumulateMatrix(const IModelArguments& arguments, osg::Matrixd& m) const {
    node_bodies::accumulateThrough(*this, matrix, arguments, m);
}

osg::Matrixd& TransformNode::mergeTransform(osg::Matrixd& out, const osg::Matrixd& m, bool pushDown) {
    const osg::Matrixd combined = matrix * m;
    if (pushDown) {
        matrix.makeIdentity();
        out = combined;
    } else {
        matrix = combined;
        out.makeIdentity();
    }
    return out;
}

void initCreated(TransformNode& node, const osg::Matrixd& matrix) { node.matrix = matrix; }

BillboardNode::BillboardNode() { setVersion(1); }

osg::Matrixd& Bone::mergeTransform(osg::Matrixd& out, const osg::Matrixd& m, bool) {
    return node_bodies::absorb(matrix, out, m);
}

}  // namespace model
