/*
 * Tests model::getNormalMatrix. For a rotation it gives the rotation itself, and translation and
 * per-column scale make no difference. For a shear it gives the inverse transpose of the
 * column-normalised matrix. For singular input it gives identity and false. Only the upper 3x3 is
 * compared, with a tolerance of 1e-12.
 */
#include <gtest/gtest.h>

#include "normal_matrix.h"

namespace {

void expectUpperNear(const osg::Matrixd& actual, const osg::Matrixd& expected) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(actual(r, c), expected(r, c), 1e-12) << r << "," << c;
}

TEST(NormalMatrix, RotationGivesItself) {
    const osg::Matrixd rotation = osg::Matrixd::rotate(0.7, osg::Vec3d(1, 2, 3));
    osg::Matrixd out;
    EXPECT_TRUE(model::getNormalMatrix(rotation * osg::Matrixd::translate(5, 6, 7), out));
    expectUpperNear(out, rotation);
    // Only the upper 3x3 is set.
    EXPECT_EQ(out(3, 0), 0.0);
    EXPECT_EQ(out(3, 3), 1.0);
}

TEST(NormalMatrix, ColumnScaleIsNormalisedAway) {
    const osg::Matrixd rotation = osg::Matrixd::rotate(0.3, osg::Vec3d(0, 0, 1));
    osg::Matrixd out;
    EXPECT_TRUE(model::getNormalMatrix(rotation * osg::Matrixd::scale(2, 3, 4), out));
    expectUpperNear(out, rotation);
}

TEST(NormalMatrix, ShearGivesTheInverseTranspose) {
    osg::Matrixd m;  // unit columns after normalisation: only the shear remains
    m(1, 0) = 1.0;
    osg::Matrixd normalised = m;
    // Column 0 is (1,1,0) with length √2. Normalising it gives the matrix whose inverse is
    // transposed below into expected.
    const double length = std::sqrt(2.0);
    normalised(0, 0) = 1.0 / length;
    normalised(1, 0) = 1.0 / length;
    osg::Matrixd inverse = osg::Matrixd::inverse(normalised);
    osg::Matrixd expected;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            expected(r, c) = inverse(c, r);
    osg::Matrixd out;
    EXPECT_TRUE(model::getNormalMatrix(m, out));
    expectUpperNear(out, expected);
}

TEST(NormalMatrix, SingularGivesIdentityAndFalse) {
    // out is filled with non-identity values, including row 3, so an identity result shows the
    // whole matrix was reset.
    osg::Matrixd out = osg::Matrixd::scale(9, 9, 9);
    out(3, 1) = 4.0;
    EXPECT_FALSE(model::getNormalMatrix(osg::Matrixd::scale(1, 0, 1), out));
    EXPECT_TRUE(out.isIdentity());

    // Two equal columns: unit length each, determinant 0.
    osg::Matrixd twin;
    // Column 1 becomes (1,0,0), the same as column 0.
    twin(0, 1) = 1.0;
    twin(1, 1) = 0.0;
    EXPECT_FALSE(model::getNormalMatrix(twin, out));
}

TEST(NormalMatrix, TinyButRegularScaleStillWorks) {
    const osg::Matrixd rotation = osg::Matrixd::rotate(1.1, osg::Vec3d(1, 0, 0));
    osg::Matrixd out;
    // A uniform 1e-3 scale gives a determinant of 1e-9, which is still treated as regular and
    // gives the rotation back.
    EXPECT_TRUE(model::getNormalMatrix(osg::Matrixd::scale(1e-3, 1e-3, 1e-3) * rotation, out));
    expectUpperNear(out, rotation);
}

}  // namespace
