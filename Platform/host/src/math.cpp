#include <algorithm>
#include <cmath>

#include "host/math.h"
#include "matrix_product.h"

float Length(const Point3& p) { return std::sqrt(LengthSquared(p)); }

Point3 Normalize(const Point3& p) {
    const float len = Length(p);
    return len > 0 ? p / len : Point3();
}

DWORD Color::toRGB() const {
    auto byte = [](float c) { return DWORD(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
    return byte(r) | byte(g) << 8 | byte(b) << 16;
}

void Box3::Init() { *this = Box3(); }

bool Box3::IsEmpty() const { return pmin.x > pmax.x || pmin.y > pmax.y || pmin.z > pmax.z; }

Box3& Box3::operator+=(const Point3& p) {
    for (int i = 0; i < 3; ++i) {
        pmin[i] = std::min(pmin[i], p[i]);
        pmax[i] = std::max(pmax[i], p[i]);
    }
    return *this;
}

Box3& Box3::operator+=(const Box3& b) {
    if (!b.IsEmpty()) {
        *this += b.pmin;
        *this += b.pmax;
    }
    return *this;
}

Matrix3::Matrix3(const Point3& row0, const Point3& row1, const Point3& row2, const Point3& row3)
    : rows_{row0, row1, row2, row3} {}

void Matrix3::IdentityMatrix() { *this = Matrix3(); }

bool Matrix3::IsIdentity() const { return *this == Matrix3(); }

void Matrix3::PreTranslate(const Point3& p) { rows_[3] += VectorTransform(*this, p); }

void Matrix3::Translate(const Point3& p) { rows_[3] += p; }

void Matrix3::PreRotateMatrix(const Matrix3& rot) { *this = rot * *this; }

void Matrix3::RotateMatrix(const Matrix3& rot) { *this = *this * rot; }

void Matrix3::PreScale(const Point3& s) { *this = ScaleMatrix(s) * *this; }

void Matrix3::Scale(const Point3& s) { *this = *this * ScaleMatrix(s); }

Matrix3& Matrix3::operator*=(const Matrix3& b) { return *this = *this * b; }

Point3 operator*(const Point3& p, const Matrix3& m) { return VectorTransform(m, p) + m.GetTrans(); }

Point3 operator*(const Matrix3& m, const Point3& p) { return p * m; }

Point3 VectorTransform(const Matrix3& m, const Point3& p) { return hoststub::weighted_rows(m, p); }

Matrix3 operator*(const Matrix3& a, const Matrix3& b) { return hoststub::product(a, b); }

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
    Matrix3 inv(
        Point3(f(c00), f(double(r0.z) * r2.y - double(r0.y) * r2.z), f(double(r0.y) * r1.z - double(r0.z) * r1.y)),
        Point3(f(c01), f(double(r0.x) * r2.z - double(r0.z) * r2.x), f(double(r0.z) * r1.x - double(r0.x) * r1.z)),
        Point3(f(c02), f(double(r0.y) * r2.x - double(r0.x) * r2.y), f(double(r0.x) * r1.y - double(r0.y) * r1.x)),
        Point3());
    inv.SetTrans(-VectorTransform(inv, m.GetTrans()));
    return inv;
}

Matrix3 TransMatrix(const Point3& p) {
    Matrix3 m;
    m.SetTrans(p);
    return m;
}

Matrix3 ScaleMatrix(const Point3& s) { return Matrix3(Point3(s.x, 0, 0), Point3(0, s.y, 0), Point3(0, 0, s.z), Point3()); }
