// Host matrices (four rows of three floats, translation last) as model matrices (4x4 doubles, row vectors), and
// the node transforms the converters need. A singular host matrix gives whatever osg's inversion leaves.
#pragma once

#include <osg/Matrixd>

#include "host/node.h"

namespace utils {

osg::Matrixd toMatrixd(const Matrix3& m);
// The node's transform relative to its parent at t.
osg::Matrixd getLocalMatrix(INode* node, TimeValue t);
// The object's offset from its node at t.
osg::Matrixd getObjectOffsetMatrix(INode* node, TimeValue t);
// Corner order that keeps a face's winding: (2, 1, 0) under a mirroring object transform (the one after world-space
// modifiers), else (0, 1, 2).
void getFaceCornerOrder(INode* node, TimeValue t, int& a, int& b, int& c);

}  // namespace utils
