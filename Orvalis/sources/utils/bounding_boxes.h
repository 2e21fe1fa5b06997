// Boxes of a model: the transformation of a box by a matrix, the model's bounding box from its render and
// shell nodes at rest (every argument 0), and the light box. Every part and shell is expected to have its
// control node; one without is measured in model space.
#pragma once

#include <osg/Matrixd>

#include "bounding_box.h"
#include "nodes/root_node.h"

namespace model {

// The box around the eight transformed corners (divided by w). The input is taken as valid.
BoundingBox transformBox(const BoundingBox& box, const osg::Matrixd& m);

// The union of the valid part and shell boxes in model space; the empty box when none.
BoundingBox calcBoundingBox(const RootNode* root);

// The model's bounding box grown on every side by the largest light distance (keys included), if positive.
BoundingBox calcLightsBoundingBox(const RootNode* root);

}  // namespace model
