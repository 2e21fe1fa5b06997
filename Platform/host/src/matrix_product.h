// The arithmetic of a product of matrices, inline for the stand-in's own loops: the exported operator uses it too,
// so an inlined product rounds as the operator's does.
#pragma once

#include "host/math.h"

namespace hoststub {

// p * m without the translation.
inline Point3 weighted_rows(const Matrix3& m, const Point3& p) {
    return m.GetRow(0) * p.x + m.GetRow(1) * p.y + m.GetRow(2) * p.z;
}

inline Matrix3 product(const Matrix3& a, const Matrix3& b) {
    Matrix3 m;
    m.SetRow(0, weighted_rows(b, a.GetRow(0)));
    m.SetRow(1, weighted_rows(b, a.GetRow(1)));
    m.SetRow(2, weighted_rows(b, a.GetRow(2)));
    m.SetTrans(weighted_rows(b, a.GetTrans()) + b.GetTrans());
    return m;
}

}  // namespace hoststub
