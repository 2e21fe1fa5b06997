// Host math types. Matrices follow the host's row-vector convention: a point p is transformed as p * M, the fourth
// row is the translation, and A * B applies A first. Floats, like the host's own.
#pragma once

#include "host/types.h"

class Point3 {
public:
    float x = 0, y = 0, z = 0;

    constexpr Point3() = default;
    constexpr Point3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }

    friend constexpr Point3 operator+(const Point3& a, const Point3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Point3 operator-(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Point3 operator*(const Point3& a, float f) { return {a.x * f, a.y * f, a.z * f}; }
    friend constexpr bool operator==(const Point3&, const Point3&) = default;
};

class Quat {
public:
    float x = 0, y = 0, z = 0, w = 1;

    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    friend constexpr bool operator==(const Quat&, const Quat&) = default;
};

class Color {
public:
    float r = 0, g = 0, b = 0;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}
    friend constexpr bool operator==(const Color&, const Color&) = default;
};

// An empty box has its minimum above its maximum; adding a point grows it.
class HOSTSTUB_API Box3 {
public:
    Point3 pmin{1e30f, 1e30f, 1e30f};
    Point3 pmax{-1e30f, -1e30f, -1e30f};

    Box3() = default;
    Box3(const Point3& lo, const Point3& hi) : pmin(lo), pmax(hi) {}

    void Init();
    bool IsEmpty() const;
    Box3& operator+=(const Point3& p);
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

    friend bool operator==(const Matrix3&, const Matrix3&) = default;

private:
    Point3 rows_[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
};

HOSTSTUB_API Point3 operator*(const Point3& p, const Matrix3& m);
HOSTSTUB_API Matrix3 operator*(const Matrix3& a, const Matrix3& b);
// The inverse of an affine matrix; a singular matrix gives the identity.
HOSTSTUB_API Matrix3 Inverse(const Matrix3& m);
