/*
 * Converts host matrices to osg matrices and derives local, offset and winding information from
 * node transforms.
 */
#include "helpers/matrices.h"

namespace utils {

osg::Matrixd toMatrixd(const Matrix3& m) {
    osg::Matrixd result;
    for (int row = 0; row < 4; ++row) {
        const Point3& r = m.GetRow(row);
        for (int column = 0; column < 3; ++column)
            result(row, column) = r[column];
        // The fourth column is (0, 0, 0, 1), giving an affine matrix for row vectors.
        result(row, 3) = row == 3 ? 1.0 : 0.0;
    }
    return result;
}

osg::Matrixd getLocalMatrix(INode* node, TimeValue t) {
    // With row vectors world = local × parent, so local = world × inverse(parent).
    return toMatrixd(node->GetNodeTM(t)) * osg::Matrixd::inverse(toMatrixd(node->GetParentTM(t)));
}

osg::Matrixd getObjectOffsetMatrix(INode* node, TimeValue t) {
    return toMatrixd(node->GetObjectTM(t)) * osg::Matrixd::inverse(toMatrixd(node->GetNodeTM(t)));
}

void getFaceCornerOrder(INode* node, TimeValue t, int& a, int& b, int& c) {
    const Matrix3 m = node->GetObjTMAfterWSM(t);
    const Point3& x = m.GetRow(0);
    const Point3& y = m.GetRow(1);
    const Point3& z = m.GetRow(2);
    // Determinant of the rotation-scale rows as (x × y) · z; e.g. x = (-1, 0, 0), y = (0, 1, 0), z
    // = (0, 0, 1) gives -1 and the reversed order. A zero determinant keeps (0, 1, 2).
    const float triple = (x.y * y.z - x.z * y.y) * z.x + (x.z * y.x - x.x * y.z) * z.y + (x.x * y.y - x.y * y.x) * z.z;
    if (triple < 0) {
        a = 2, b = 1, c = 0;
    } else {
        a = 0, b = 1, c = 2;
    }
}

}  // namespace utils
