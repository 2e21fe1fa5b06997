// Quaternions, angle-axis rotations, scale values and the affine decomposition.
#include <algorithm>
#include <array>
#include <cmath>

#include "host/math.h"

namespace {

using M33 = std::array<std::array<double, 3>, 3>;

M33 upper3(const Matrix3& m) {
    M33 a{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r][c] = m.GetRow(r)[c];
    return a;
}

M33 mul(const M33& a, const M33& b) {
    M33 p{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    return p;
}

M33 transpose(const M33& a) {
    M33 t{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t[r][c] = a[c][r];
    return t;
}

double det(const M33& a) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// The quaternion of a rotation matrix (orthonormal, determinant 1), by its largest diagonal term for accuracy.
Quat quat_of_rotation(const M33& r) {
    const double trace = r[0][0] + r[1][1] + r[2][2];
    double x, y, z, w;
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2;
        w = s / 4;
        x = (r[2][1] - r[1][2]) / s;
        y = (r[0][2] - r[2][0]) / s;
        z = (r[1][0] - r[0][1]) / s;
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2;
        w = (r[2][1] - r[1][2]) / s;
        x = s / 4;
        y = (r[0][1] + r[1][0]) / s;
        z = (r[0][2] + r[2][0]) / s;
    } else if (r[1][1] > r[2][2]) {
        const double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2;
        w = (r[0][2] - r[2][0]) / s;
        x = (r[0][1] + r[1][0]) / s;
        y = s / 4;
        z = (r[1][2] + r[2][1]) / s;
    } else {
        const double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2;
        w = (r[1][0] - r[0][1]) / s;
        x = (r[0][2] + r[2][0]) / s;
        y = (r[1][2] + r[2][1]) / s;
        z = s / 4;
    }
    Quat q{float(x), float(y), float(z), float(w)};
    return q.MakeClosest(Quat()).Normalize();
}

// Eigenvalues of a symmetric matrix a = v * diag(values) * transpose(v), by cyclic Jacobi rotations. Off-diagonal
// terms at float noise level are taken as zero, so a uniform or axis-aligned stretch keeps v the identity.
void symmetric_eigen(M33 a, double values[3], M33& v) {
    v = M33{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const double scale = std::abs(a[0][0]) + std::abs(a[1][1]) + std::abs(a[2][2]);
    const double negligible = 1e-7 * scale;
    for (int sweep = 0; sweep < 50; ++sweep) {
        bool rotated = false;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (std::abs(a[p][q]) <= negligible)
                    continue;
                rotated = true;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const double t = (theta >= 0 ? 1 : -1) / (std::abs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (int k = 0; k < 3; ++k) {  // a = a * J
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {  // a = transpose(J) * a
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
        if (!rotated)
            break;
    }
    for (int i = 0; i < 3; ++i)
        values[i] = a[i][i];
}

}  // namespace

Quat::Quat(const Matrix3& m) {
    AffineParts parts;
    decomp_affine(m, &parts);
    *this = parts.q;
}

Quat::Quat(const AngAxis& aa) {
    const Point3 axis = ::Normalize(aa.axis);
    const float s = std::sin(aa.angle / 2);
    *this = Quat(axis.x * s, axis.y * s, axis.z * s, std::cos(aa.angle / 2));
}

Quat& Quat::Normalize() {
    const float len = std::sqrt(QuatDot(*this, *this));
    if (len == 0)
        return *this = Quat();
    x /= len, y /= len, z /= len, w /= len;
    return *this;
}

Quat& Quat::MakeClosest(const Quat& q) {
    if (QuatDot(*this, q) < 0)
        *this = -*this;
    return *this;
}

void Quat::MakeMatrix(Matrix3& m) const {
    m = Matrix3(Point3(1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)),
                Point3(2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)),
                Point3(2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)), Point3());
}

Quat& Quat::operator*=(const Quat& q) { return *this = *this * q; }

Quat operator*(const Quat& p, const Quat& q) {
    return Quat(p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
                p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z);
}

float QuatDot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

Quat Inverse(const Quat& q) {
    const float n = QuatDot(q, q);
    if (n == 0)
        return Quat();
    return Quat(-q.x / n, -q.y / n, -q.z / n, q.w / n);
}

Quat Slerp(const Quat& a, const Quat& b, float u) {
    Quat to = b;
    to.MakeClosest(a);
    const double cosine = QuatDot(a, to);
    double wa = 1 - u, wb = u;
    if (cosine < 0.9999) {
        const double angle = std::acos(cosine), s = std::sin(angle);
        wa = std::sin((1 - u) * angle) / s;
        wb = std::sin(u * angle) / s;
    }
    Quat r(float(wa * a.x + wb * to.x), float(wa * a.y + wb * to.y), float(wa * a.z + wb * to.z),
           float(wa * a.w + wb * to.w));
    return r.Normalize();
}

AngAxis::AngAxis(const Quat& q) {
    Quat n = q;
    n.Normalize().MakeClosest(Quat());
    const float s = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (s == 0)
        return;
    axis = Point3(n.x / s, n.y / s, n.z / s);
    angle = 2 * std::atan2(s, n.w);
}

Matrix3 RotateMatrix(const Quat& q) {
    Matrix3 m;
    q.MakeMatrix(m);
    return m;
}

Matrix3 ScaleMatrix(const ScaleValue& v) {
    const Matrix3 u = RotateMatrix(v.q);
    return Inverse(u) * ScaleMatrix(v.s) * u;
}

void ApplyScaling(Matrix3& m, const ScaleValue& v) { m = ScaleMatrix(v) * m; }

void decomp_affine(const Matrix3& m, AffineParts* parts) {
    AffineParts out;
    out.t = m.GetTrans();
    M33 a = upper3(m);
    if (det(a) < 0) {
        out.f = -1;
        for (auto& row : a)
            for (double& c : row)
                c = -c;
    }
    // a = S * Q with S symmetric, so a * transpose(a) = S * S = transpose(U) * K * K * U.
    double squares[3];
    M33 v;
    symmetric_eigen(mul(a, transpose(a)), squares, v);
    if (det(v) < 0)
        for (auto& row : v)
            row[2] = -row[2];
    const M33 u = transpose(v);
    double k[3];
    for (int i = 0; i < 3; ++i)
        k[i] = std::sqrt(std::max(squares[i], 0.0));
    out.k = Point3(float(k[0]), float(k[1]), float(k[2]));
    out.u = quat_of_rotation(u);
    const double largest = std::max({k[0], k[1], k[2]});
    if (std::min({k[0], k[1], k[2]}) > 1e-9 * largest) {
        // Q = inverse(S) * a = transpose(U) * inverse(K) * U * a.
        M33 kinv{};
        for (int i = 0; i < 3; ++i)
            kinv[i][i] = 1 / k[i];
        out.q = quat_of_rotation(mul(mul(mul(v, kinv), u), a));
    }
    *parts = out;
}
