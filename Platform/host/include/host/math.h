// Host math types. Floats, like the host's own.
//
// Conventions, used by every type here:
// - Matrices are row-vector: a point p is transformed as p * M, the fourth row is the translation, and A * B
//   applies A first. M * p is the same transform as p * M (the host spells it both ways).
// - A Quat (x, y, z, w) of axis a and angle t is (a * sin(t / 2), cos(t / 2)); AngAxis(a, t) names the same
//   rotation. Its matrix is the textbook rotation matrix of the quaternion read as rows, so for a positive angle
//   about z the x axis goes to (cos t, -sin t, 0).
// - The quaternion product agrees with the matrix product: the matrix of p * q is the matrix of p times the matrix
//   of q, so p * q also applies p first.
// - decomp_affine splits M into stretch * rotation * translation: M = Inverse(U) * K * U * Q * T with U, Q the
//   matrices of parts.u and parts.q, K the scale factors parts.k and T the translation parts.t; parts.f is -1 when
//   M mirrors (then -M's 3x3 part is split instead), else 1.
#pragma once

#include "host/types.h"

class Point3 {
public:
    float x = 0, y = 0, z = 0;

    constexpr Point3() = default;
    constexpr Point3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }

    constexpr Point3 operator-() const { return {-x, -y, -z}; }
    constexpr Point3& operator+=(const Point3& b) { return *this = {x + b.x, y + b.y, z + b.z}; }
    constexpr Point3& operator-=(const Point3& b) { return *this = {x - b.x, y - b.y, z - b.z}; }
    constexpr Point3& operator*=(float f) { return *this = {x * f, y * f, z * f}; }
    constexpr Point3& operator/=(float f) { return *this = {x / f, y / f, z / f}; }

    friend constexpr Point3 operator+(Point3 a, const Point3& b) { return a += b; }
    friend constexpr Point3 operator-(Point3 a, const Point3& b) { return a -= b; }
    friend constexpr Point3 operator*(Point3 a, float f) { return a *= f; }
    friend constexpr Point3 operator*(float f, Point3 a) { return a *= f; }
    friend constexpr Point3 operator/(Point3 a, float f) { return a /= f; }
    // Component-wise.
    friend constexpr Point3 operator*(const Point3& a, const Point3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    friend constexpr Point3 operator/(const Point3& a, const Point3& b) { return {a.x / b.x, a.y / b.y, a.z / b.z}; }
    friend constexpr bool operator==(const Point3&, const Point3&) = default;
};

constexpr float DotProd(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Point3 CrossProd(const Point3& a, const Point3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr float LengthSquared(const Point3& p) { return DotProd(p, p); }
HOSTSTUB_API float Length(const Point3& p);
// The unit vector along p; the zero vector stays zero.
HOSTSTUB_API Point3 Normalize(const Point3& p);
inline Point3 FNormalize(const Point3& p) { return Normalize(p); }

class IPoint3 {
public:
    int x = 0, y = 0, z = 0;

    constexpr IPoint3() = default;
    constexpr IPoint3(int x_, int y_, int z_) : x(x_), y(y_), z(z_) {}
    int& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    int operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
    friend constexpr bool operator==(const IPoint3&, const IPoint3&) = default;
};

class Point2 {
public:
    float x = 0, y = 0;

    constexpr Point2() = default;
    constexpr Point2(float x_, float y_) : x(x_), y(y_) {}
    friend constexpr bool operator==(const Point2&, const Point2&) = default;
};

// Texture vertices carry three coordinates (u, v, w).
using UVVert = Point3;

// Colour components are nominally 0..1.
class Color {
public:
    float r = 0, g = 0, b = 0;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}
    explicit constexpr Color(const Point3& p) : r(p.x), g(p.y), b(p.z) {}
    // From a Win32 COLORREF (red in the low byte).
    explicit constexpr Color(DWORD rgb)
        : r(float(rgb & 0xff) / 255.0f), g(float((rgb >> 8) & 0xff) / 255.0f), b(float((rgb >> 16) & 0xff) / 255.0f) {}

    // To a COLORREF, each component clamped to 0..1 and rounded.
    HOSTSTUB_API DWORD toRGB() const;

    friend constexpr Color operator*(const Color& c, float f) { return {c.r * f, c.g * f, c.b * f}; }
    friend constexpr Color operator+(const Color& a, const Color& b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
    friend constexpr bool operator==(const Color&, const Color&) = default;
};

// Win32 colour values: red in the low byte, then green, then blue.
using COLORREF = DWORD;
#ifndef RGB
#define RGB(r, g, b) (COLORREF(BYTE(r) | (WORD(BYTE(g)) << 8) | (DWORD(BYTE(b)) << 16)))
#endif
#ifndef GetRValue
#define GetRValue(rgb) (BYTE(rgb))
#define GetGValue(rgb) (BYTE(WORD(rgb) >> 8))
#define GetBValue(rgb) (BYTE((rgb) >> 16))
#endif

// An empty box has its minimum above its maximum; adding a point grows it.
class HOSTSTUB_API Box3 {
public:
    Point3 pmin{1e30f, 1e30f, 1e30f};
    Point3 pmax{-1e30f, -1e30f, -1e30f};

    Box3() = default;
    Box3(const Point3& lo, const Point3& hi) : pmin(lo), pmax(hi) {}

    void Init();
    bool IsEmpty() const;
    Point3 Min() const { return pmin; }
    Point3 Max() const { return pmax; }
    Point3 Center() const { return (pmin + pmax) * 0.5f; }
    Point3 Width() const { return pmax - pmin; }
    Box3& operator+=(const Point3& p);
    Box3& operator+=(const Box3& b);
    friend bool operator==(const Box3&, const Box3&) = default;
};

class Matrix3;
class AngAxis;

class HOSTSTUB_API Quat {
public:
    float x = 0, y = 0, z = 0, w = 1;

    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // The rotation part of a matrix (its scale removed first).
    explicit Quat(const Matrix3& m);
    explicit Quat(const AngAxis& aa);

    bool IsIdentity() const { return x == 0 && y == 0 && z == 0 && (w == 1 || w == -1); }
    void Identity() { *this = Quat(); }
    Quat Conjugate() const { return {-x, -y, -z, w}; }
    // Unit length; the zero quaternion becomes the identity.
    Quat& Normalize();
    // Flips the sign of every component when that brings this quaternion nearer to q (same rotation).
    Quat& MakeClosest(const Quat& q);
    void MakeMatrix(Matrix3& m) const;

    Quat operator-() const { return {-x, -y, -z, -w}; }
    Quat& operator*=(const Quat& q);
    friend constexpr bool operator==(const Quat&, const Quat&) = default;
};

HOSTSTUB_API Quat operator*(const Quat& p, const Quat& q);
HOSTSTUB_API Quat Inverse(const Quat& q);
// Spherical interpolation from a (u = 0) to b (u = 1) along the shorter arc.
HOSTSTUB_API Quat Slerp(const Quat& a, const Quat& b, float u);
HOSTSTUB_API float QuatDot(const Quat& a, const Quat& b);

class HOSTSTUB_API AngAxis {
public:
    Point3 axis{0, 0, 1};
    float angle = 0;

    AngAxis() = default;
    AngAxis(const Point3& axis_, float angle_) : axis(axis_), angle(angle_) {}
    // The angle is in [0, 2 pi); the identity gives the z axis and angle 0.
    explicit AngAxis(const Quat& q);
};

// A 4x3 affine matrix; the default is the identity.
class HOSTSTUB_API Matrix3 {
public:
    Matrix3() = default;
    Matrix3(const Point3& row0, const Point3& row1, const Point3& row2, const Point3& row3);

    void IdentityMatrix();
    bool IsIdentity() const;
    const Point3& GetRow(int i) const { return rows_[i]; }
    void SetRow(int i, const Point3& p) { rows_[i] = p; }
    const Point3& GetTrans() const { return rows_[3]; }
    void SetTrans(const Point3& p) { rows_[3] = p; }
    void NoTrans() { rows_[3] = Point3(); }

    // this = T(p) * this: p is moved by this matrix's axes.
    void PreTranslate(const Point3& p);
    // this = this * T(p).
    void Translate(const Point3& p);
    // this = rot * this.
    void PreRotateMatrix(const Matrix3& rot);
    // this = this * rot.
    void RotateMatrix(const Matrix3& rot);
    // this = ScaleMatrix(s) * this.
    void PreScale(const Point3& s);
    // this = this * ScaleMatrix(s).
    void Scale(const Point3& s);

    Matrix3& operator*=(const Matrix3& b);
    friend bool operator==(const Matrix3&, const Matrix3&) = default;

private:
    Point3 rows_[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
};

HOSTSTUB_API Point3 operator*(const Point3& p, const Matrix3& m);
HOSTSTUB_API Point3 operator*(const Matrix3& m, const Point3& p);
HOSTSTUB_API Matrix3 operator*(const Matrix3& a, const Matrix3& b);
// p * m without the translation: how m moves a direction.
HOSTSTUB_API Point3 VectorTransform(const Matrix3& m, const Point3& p);
// The inverse of an affine matrix; a singular matrix gives the identity.
HOSTSTUB_API Matrix3 Inverse(const Matrix3& m);
HOSTSTUB_API Matrix3 TransMatrix(const Point3& p);
HOSTSTUB_API Matrix3 ScaleMatrix(const Point3& s);
HOSTSTUB_API Matrix3 RotateMatrix(const Quat& q);

// Scale factors s along the axes of the orientation q.
class ScaleValue {
public:
    Point3 s{1, 1, 1};
    Quat q;

    ScaleValue() = default;
    explicit ScaleValue(const Point3& s_) : s(s_) {}
    ScaleValue(const Point3& s_, const Quat& q_) : s(s_), q(q_) {}
    friend bool operator==(const ScaleValue&, const ScaleValue&) = default;
};

// The stretch matrix of a scale value: Inverse(U) * K * U.
HOSTSTUB_API Matrix3 ScaleMatrix(const ScaleValue& v);
// m = ScaleMatrix(v) * m: the scale is applied before what m already does.
HOSTSTUB_API void ApplyScaling(Matrix3& m, const ScaleValue& v);

struct AffineParts {
    Point3 t;
    Quat q;
    Quat u;
    Point3 k{1, 1, 1};
    float f = 1;
};

// Splits m as the header's conventions say. A stretch with equal factors gives u the identity; a pure-axis stretch
// keeps its factors in axis order. Singular matrices give zero factors.
HOSTSTUB_API void decomp_affine(const Matrix3& m, AffineParts* parts);
