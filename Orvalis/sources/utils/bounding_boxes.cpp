/*
 * Computes a model's boxes, with a BoundingBox indexed as minimums at 0 to 2 and maximums at 3 to
 * 5. transformBox maps a box's eight corners through a matrix. calcBoundingBox unites each render
 * node's part boxes and each shell's box after moving them by the rest matrix of their control
 * node, which is accumulated with DummyArguments. calcLightsBoundingBox grows the root's stored
 * box by the largest light distance.
 */
#include "utils/bounding_boxes.h"

#include <algorithm>

#include "nodes/mesh_prefetch.h"
#include "properties.h"

namespace model {

namespace {

// Widens into so that it covers box: each minimum takes the smaller value and each maximum the
// larger.
void unite(BoundingBox& into, const BoundingBox& box) {
    for (int axis = 0; axis < 3; ++axis) {
        into[axis] = std::min(into[axis], box[axis]);
        into[axis + 3] = std::max(into[axis + 3], box[axis + 3]);
    }
}

osg::Matrixd restMatrix(const Ref<Node>& control) {
    osg::Matrixd m;  // identity
    // A null control node leaves the identity, so the box stays in its own coordinates.
    if (control)
        control->accumulateMatrix(DummyArguments(), m);
    return m;
}

void addInModelSpace(BoundingBox& into, const BoundingBox& box, const Ref<Node>& control) {
    // Boxes that are invalid before or after the move are skipped rather than united, so they
    // cannot corrupt the union.
    if (!isValidBox(box))
        return;
    const BoundingBox moved = transformBox(box, restMatrix(control));
    if (isValidBox(moved))
        unite(into, moved);
}

}  // namespace

BoundingBox transformBox(const BoundingBox& box, const osg::Matrixd& matrix) {
    const double* m = matrix.ptr();
    BoundingBox out = kEmptyBox;
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of the corner number choose maximum or minimum on x, y and z. For
        // example, corner 5 (binary 101) takes maximum x, minimum y and maximum z.
        const double x = box[(corner & 1) ? 3 : 0];
        const double y = box[(corner & 2) ? 4 : 1];
        const double z = box[(corner & 4) ? 5 : 2];
        // The corner is multiplied as the row vector (x, y, z, 1) on the left of the matrix, so
        // translation comes from m[12] to m[14]. w is 1 for affine matrices, so the division
        // changes results only for projective ones.
        const double w = x * m[3] + y * m[7] + z * m[11] + m[15];
        const auto px = static_cast<float>((x * m[0] + y * m[4] + z * m[8] + m[12]) / w);
        const auto py = static_cast<float>((x * m[1] + y * m[5] + z * m[9] + m[13]) / w);
        const auto pz = static_cast<float>((x * m[2] + y * m[6] + z * m[10] + m[14]) / w);
        unite(out, {px, py, pz, px, py, pz});
    }
    return out;
}

BoundingBox calcBoundingBox(const RootNode* root) {
    BoundingBox box = kEmptyBox;
    for (std::size_t n = 0; n < root->renderNodes.size(); ++n) {
        prefetchMeshesAhead(root->renderNodes, n);
        const Ref<BaseRenderNode>& node = root->renderNodes[n];
        // Box i of a node is placed by that node's control node i.
        const kx::vector<BoundingBox> boxes = node->getBoundingBoxes();
        for (std::size_t i = 0; i < boxes.size(); ++i)
            addInModelSpace(box, boxes[i], node->getControlNode(i));
    }
    for (const auto& shell : root->shellNodes)
        addInModelSpace(box, shell->getBoundingBox(), shell->getControlNode(0));
    return box;
}

BoundingBox calcLightsBoundingBox(const RootNode* root) {
    // d starts at 0, so negative or missing distances never shrink the box.
    float d = 0.0f;
    for (const auto& light : root->lightNodes) {
        const IProperty* distance = light->distance.get();
        if (const auto* animated = dynamic_cast<const AnimatedFloatProperty*>(distance)) {
            for (const auto& key : animated->keys)
                d = std::max(d, key.value);
        } else if (const auto* fixed = dynamic_cast<const FloatProperty*>(distance)) {
            d = std::max(d, fixed->value);
        }
    }
    // This reads the root's stored box, so that box must already be set; completeBoxes calls this
    // only after filling it.
    BoundingBox box = root->boundingBox;
    for (int axis = 0; axis < 3; ++axis) {
        box[axis] -= d;
        box[axis + 3] += d;
    }
    return box;
}

}  // namespace model
