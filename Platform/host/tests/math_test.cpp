/*
 * Unit tests for the host's vector, quaternion, matrix, affine-decomposition, color and box math.
 * Small helpers compare points and matrices row by row within a tolerance, and compare quaternions
 * only up to sign, because q and -q give the same rotation. A shared list of rotations, including
 * the identity and a half turn, is crossed with itself to check that quaternion products, inverses
 * and matrix conversions agree. Points are row vectors on the left of a matrix, so the tests read
 * p * m. The decomposition tests build a matrix from known parts and check that the same parts
 * read back.
 */
#include "host/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr float pi = std::numbers::pi_v<float>;

void expect_near(const Point3& a, const Point3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void expect_near(const Matrix3& a, const Matrix3& b, float tol = 1e-5f) {
    // Four rows: three for the linear part and a fourth for translation, so the translation is
    // compared too.
    for (int r = 0; r < 4; ++r) {
        // Names the row in any failure reported during this iteration.
        SCOPED_TRACE(::testing::Message() << "row " << r);
        expect_near(a.GetRow(r), b.GetRow(r), tol);
    }
}

// The same rotation: equal up to the sign of all four components.
void expect_same_rotation(Quat a, const Quat& b, float tol = 1e-5f) {
    // a is taken by value, so MakeClosest can flip its sign without touching the caller's
    // quaternion.
    a.MakeClosest(b);
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
    EXPECT_NEAR(a.w, b.w, tol);
}

// Identity, a quarter turn about z, two turns about oblique, unnormalized axes, and a half turn
// about y, where w is 0.
const Quat rotations[] = {
    Quat(),
    Quat(AngAxis(Point3(0, 0, 1), pi / 2)),
    Quat(AngAxis(Point3(1, 2, 3), 0.7f)),
    Quat(AngAxis(Point3(-1, 0.5f, 0.25f), 2.9f)),
    Quat(AngAxis(Point3(0, 1, 0), pi)),
};

TEST(Point3, VectorOperations) {
    EXPECT_EQ(CrossProd(Point3(1, 0, 0), Point3(0, 1, 0)), Point3(0, 0, 1));
    // 1*4 + 2*(-5) + 3*6 = 12.
    EXPECT_EQ(DotProd(Point3(1, 2, 3), Point3(4, -5, 6)), 12.0f);
    EXPECT_EQ(Length(Point3(3, 0, 4)), 5.0f);
    // The length is 5, so the result is (0, 3/5, 4/5).
    expect_near(Normalize(Point3(0, 3, 4)), Point3(0, 0.6f, 0.8f));
    EXPECT_EQ(FNormalize(Point3()), Point3());  // no NaN from a zero vector
    // Division is component by component: 2/2, 4/2 and 6/3.
    EXPECT_EQ(Point3(2, 4, 6) / Point3(2, 2, 3), Point3(1, 2, 2));
}

TEST(Quat, PositiveAngleAboutZTurnsTheXAxisTowardMinusY) {
    // This is the rotation sense the host uses: with a row vector, +90 degrees about z sends +x to
    // -y.
    expect_near(Point3(1, 0, 0) * RotateMatrix(Quat(AngAxis(Point3(0, 0, 1), pi / 2))), Point3(0, -1, 0));
}

TEST(Quat, ProductAgreesWithTheMatrixProduct) {
    for (const Quat& p : rotations)
        for (const Quat& q : rotations) {
            // The quaternion product p * q must match RotateMatrix(p) * RotateMatrix(q). With row
            // vectors, that means p is applied first.
            expect_near(RotateMatrix(p * q), RotateMatrix(p) * RotateMatrix(q));
            // Reading the product matrix back gives p * q, up to sign.
            expect_same_rotation(Quat(RotateMatrix(p) * RotateMatrix(q)), p * q);
        }
}

TEST(Quat, MatrixRoundTripsAndInverse) {
    for (const Quat& q : rotations) {
        expect_same_rotation(Quat(RotateMatrix(q)), q);
        // q times its inverse is the identity, up to sign.
        expect_same_rotation(q * Inverse(q), Quat());
        expect_near(RotateMatrix(Inverse(q)), Inverse(RotateMatrix(q)));
        // Scale and translation do not disturb the rotation read from a matrix.
        expect_same_rotation(Quat(ScaleMatrix(Point3(2, 3, 0.5f)) * RotateMatrix(q) * TransMatrix(Point3(7, 8, 9))), q);
        // A round trip through angle-axis also keeps the rotation.
        const AngAxis aa(q);
        expect_same_rotation(Quat(aa), q);
    }
    // An axis of length 2 comes back with length 1, and the angle is unchanged.
    EXPECT_NEAR(AngAxis(Quat(AngAxis(Point3(0, 2, 0), 1.25f))).angle, 1.25f, 1e-6f);
    expect_near(AngAxis(Quat(AngAxis(Point3(0, 2, 0), 1.25f))).axis, Point3(0, 1, 0));
}

TEST(Quat, MakeClosestFlipsOnlyWhenThatIsNearer) {
    const Quat ref(0, 0, 0.6f, 0.8f);
    Quat far(0, 0, -0.6f, -0.8f);
    // far is exactly -ref, so the flip turns it into ref.
    EXPECT_EQ(far.MakeClosest(ref), ref);
    Quat near(0.1f, 0, 0.5f, 0.86f);
    // The dot product with ref is 0.5*0.6 + 0.86*0.8 = 0.988, which is positive, so near is left
    // as it was.
    EXPECT_EQ(near.MakeClosest(ref), Quat(0.1f, 0, 0.5f, 0.86f));
}

TEST(Quat, SlerpTakesTheShorterArc) {
    const Quat a, b(AngAxis(Point3(0, 0, 1), pi / 2));
    expect_same_rotation(Slerp(a, b, 0.5f), Quat(AngAxis(Point3(0, 0, 1), pi / 4)));
    // -b is the same rotation as b. Going the long way round in quaternion space would not land on
    // the 45 degree turn, so this result shows that Slerp picks the nearer sign first.
    expect_same_rotation(Slerp(a, -b, 0.5f), Quat(AngAxis(Point3(0, 0, 1), pi / 4)));
    // t = 0 and t = 1 give the two ends.
    expect_same_rotation(Slerp(a, b, 0), a);
    expect_same_rotation(Slerp(a, b, 1), b);
}

TEST(Matrix3, BuildingScaleRotationTranslationInPlaceAppliesScaleFirst) {
    // Built the way a transform controller fills a matrix: translation, then rotation, then scale, each in front.
    Matrix3 m;
    // The translation goes in first, and the rotation and scale are then put in front of it. A
    // point is therefore scaled, then turned, then moved.
    m.PreTranslate(Point3(10, 0, 0));
    m.PreRotateMatrix(RotateMatrix(Quat(AngAxis(Point3(0, 0, 1), -pi / 2))));  // x goes to +y
    ApplyScaling(m, ScaleValue(Point3(2, 1, 1)));
    // (1,0,0) is scaled to (2,0,0), turned to (0,2,0), then moved by 10 in x, giving (10,2,0).
    expect_near(Point3(1, 0, 0) * m, Point3(10, 2, 0));
    // m * p gives the same result as p * m.
    expect_near(m * Point3(1, 0, 0), Point3(10, 2, 0));
    // VectorTransform leaves out the translation row, giving (0,2,0).
    expect_near(VectorTransform(m, Point3(1, 0, 0)), Point3(0, 2, 0));
    // Putting the rotation and scale in front leaves the translation row unchanged.
    EXPECT_EQ(m.GetTrans(), Point3(10, 0, 0));

    Matrix3 n = TransMatrix(Point3(1, 2, 3));
    n.PreTranslate(Point3(1, 0, 0));
    n.Translate(Point3(0, 0, 1));
    // Both calls add to a pure translation: (1,2,3) + (1,0,0) + (0,0,1) = (2,2,4).
    EXPECT_EQ(n.GetTrans(), Point3(2, 2, 4));
}

TEST(ScaleValue, StretchesAlongItsOrientationsAxes) {
    // Scale 3 along the axis the orientation turns x into.
    const Quat q(AngAxis(Point3(0, 0, 1), pi / 2));
    // In this rotation sense, +x turns to -y.
    const Point3 axis = Point3(1, 0, 0) * RotateMatrix(q);
    const Matrix3 s = ScaleMatrix(ScaleValue(Point3(3, 1, 1), q));
    // The scale along that axis is 3.
    expect_near(axis * s, axis * 3);
    // The perpendicular axis in the xy plane keeps a scale of 1.
    expect_near(CrossProd(axis, Point3(0, 0, 1)) * s, CrossProd(axis, Point3(0, 0, 1)));
}

// One set of parts, combined as compose shows: t is the translation, q the rotation, u the
// orientation of the stretch axes, k the stretch along them, and f a factor on the three linear
// rows.
struct DecompCase {
    const char* name;
    Point3 t;
    Quat q;
    Quat u;
    Point3 k;
    float f;
};

// Stretches by k along the axes turned by u, then rotates by q, then multiplies the linear rows by
// f, so f = -1 mirrors. The translation t is set last.
Matrix3 compose(const DecompCase& c) {
    Matrix3 m = ScaleMatrix(ScaleValue(c.k, c.u)) * RotateMatrix(c.q);
    for (int r = 0; r < 3; ++r)
        m.SetRow(r, m.GetRow(r) * c.f);
    m.SetTrans(c.t);
    return m;
}

TEST(DecompAffine, PartsReadBackAreThePartsSet) {
    const DecompCase cases[] = {
        {"identity", {}, {}, {}, {1, 1, 1}, 1},
        {"translation only", {1, -2, 3}, {}, {}, {1, 1, 1}, 1},
        {"axis scale keeps its order", {0, 0, 5}, {}, {}, {2, 3, 4}, 1},
        {"uniform scale and rotation", {4, 5, 6}, Quat(AngAxis(Point3(1, 1, 0), 1.1f)), {}, {2.5f, 2.5f, 2.5f}, 1},
        {"rotated stretch", {1, 2, 3}, Quat(AngAxis(Point3(0, 1, 0), 0.8f)), Quat(AngAxis(Point3(1, 0, 0), 0.3f)),
         {1.5f, 2, 0.5f}, 1},
        {"mirror", {-1, 0, 0}, Quat(AngAxis(Point3(0, 0, 1), 2.0f)), {}, {1, 2, 3}, -1},
    };
    for (const DecompCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix3 m = compose(c);
        AffineParts parts;
        decomp_affine(m, &parts);
        // The translation and f are compared exactly; the rest within a tolerance.
        EXPECT_EQ(parts.t, c.t);
        EXPECT_EQ(parts.f, c.f);
        expect_near(parts.k, c.k);
        // The two rotations are compared only up to sign.
        expect_same_rotation(parts.u, c.u);
        expect_same_rotation(parts.q, c.q);
        // Rebuilding a matrix from the parts read back must give m again.
        expect_near(compose({c.name, parts.t, parts.q, parts.u, parts.k, parts.f}), m);
    }
}

TEST(DecompAffine, SingularMatrixGivesAZeroFactorAndNoNaN) {
    AffineParts parts;
    // A y scale of 0 makes the linear part singular.
    decomp_affine(ScaleMatrix(Point3(2, 0, 1)) * TransMatrix(Point3(1, 1, 1)), &parts);
    // The factor for y comes back as 0.
    expect_near(parts.k, Point3(2, 0, 1));
    EXPECT_EQ(parts.t, Point3(1, 1, 1));
    for (float c : {parts.q.x, parts.q.y, parts.q.z, parts.q.w, parts.u.x, parts.u.y, parts.u.z, parts.u.w})
        EXPECT_FALSE(std::isnan(c));
}

TEST(Color, ColorrefRoundTrip) {
    // 255 maps to 1, and 51 maps to 51/255 = 0.2.
    EXPECT_EQ(Color(RGB(255, 0, 51)), Color(1, 0, 0.2f));
    EXPECT_EQ(GetRValue(RGB(1, 2, 3)), 1);
    EXPECT_EQ(GetGValue(RGB(1, 2, 3)), 2);
    EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
    // Every byte value survives Color and toRGB. ASSERT stops at the first mismatch and prints v.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(Color(RGB(v, 255 - v, v / 2)).toRGB(), RGB(v, 255 - v, v / 2)) << v;
    // 1.5 clamps to 255 and -0.5 to 0. 0.5 gives 128 from 127.5, so the conversion rounds rather
    // than truncates.
    EXPECT_EQ(Color(1.5f, -0.5f, 0.5f).toRGB(), RGB(255, 0, 128));  // clamped
}

TEST(Box3, GrowsFromEmpty) {
    Box3 box;
    EXPECT_TRUE(box.IsEmpty());
    // Adding an empty box to an empty box leaves it empty.
    box += Box3();
    EXPECT_TRUE(box.IsEmpty());
    box += Point3(1, -2, 3);
    box += Point3(-1, 2, 0);
    EXPECT_FALSE(box.IsEmpty());
    // The corners are the per-axis minimum and maximum of the points added.
    EXPECT_EQ(box, Box3(Point3(-1, -2, 0), Point3(1, 2, 3)));
    EXPECT_EQ(box.Center(), Point3(0, 0, 1.5f));
    // The width is the maximum minus the minimum on each axis.
    EXPECT_EQ(box.Width(), Point3(2, 4, 3));
}

}  // namespace
