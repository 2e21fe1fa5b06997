#include "host/math.h"

void Box3::Init() { *this = Box3(); }

bool Box3::IsEmpty() const { return pmin.x > pmax.x || pmin.y > pmax.y || pmin.z > pmax.z; }

Box3& Box3::operator+=(const Point3& p) {
    for (int i = 0; i < 3; ++i) {
        if (p[i] < pmin[i])
            pmin[i] = p[i];
        if (p[i] > pmax[i])
            pmax[i] = p[i];
    }
    return *this;
}

Matrix3::Matrix3(const Point3& row0, const Point3& row1, const Point3& row2, const Point3& row3)
    : rows_{row0, row1, row2, row3} {}

void Matrix3::IdentityMatrix() { *this = Matrix3(); }

bool Matrix3::IsIdentity() const { return *this == Matrix3(); }

Point3 operator*(const Point3& p, const Matrix3& m) {
    return m.GetRow(0) * p.x + m.GetRow(1) * p.y + m.GetRow(2) * p.z + m.GetRow(3);
}

Matrix3 operator*(const Matrix3& a, const Matrix3& b) {
    // Axes are directions: they take b's rotation part only.
    const Point3 origin = Point3() * b;
    return Matrix3(a.GetRow(0) * b - origin, a.GetRow(1) * b - origin, a.GetRow(2) * b - origin, a.GetTrans() * b);
}

Matrix3 Inverse(const Matrix3& m) {
    const Point3 &r0 = m.GetRow(0), &r1 = m.GetRow(1), &r2 = m.GetRow(2);
    // Cofactors of the 3x3 part, computed in double for stable small determinants.
    const double c00 = double(r1.y) * r2.z - double(r1.z) * r2.y;
    const double c01 = double(r1.z) * r2.x - double(r1.x) * r2.z;
    const double c02 = double(r1.x) * r2.y - double(r1.y) * r2.x;
    const double det = r0.x * c00 + r0.y * c01 + r0.z * c02;
    if (det == 0.0)
        return Matrix3();
    const double k = 1.0 / det;
    auto f = [k](double v) { return float(v * k); };
    const Matrix3 inv3(
        Point3(f(c00), f(double(r0.z) * r2.y - double(r0.y) * r2.z), f(double(r0.y) * r1.z - double(r0.z) * r1.y)),
        Point3(f(c01), f(double(r0.x) * r2.z - double(r0.z) * r2.x), f(double(r0.z) * r1.x - double(r0.x) * r1.z)),
        Point3(f(c02), f(double(r0.y) * r2.x - double(r0.x) * r2.y), f(double(r0.x) * r1.y - double(r0.y) * r1.x)),
        Point3());
    Matrix3 inv = inv3;
    inv.SetTrans(Point3() - m.GetTrans() * inv3);
    return inv;
}
