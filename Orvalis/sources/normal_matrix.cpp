/*
 * Builds the normal matrix by normalising each column of the upper 3x3, then dividing its cofactor
 * matrix by the determinant. The inverse is the transposed cofactors over the determinant, so this
 * is directly the inverse transpose.
 */
#include "normal_matrix.h"

#include <cmath>

namespace model {

bool getNormalMatrix(const osg::Matrixd& m, osg::Matrixd& out) {
    double a[3][3];
    for (int column = 0; column < 3; ++column) {
        const double length = std::sqrt(m(0, column) * m(0, column) + m(1, column) * m(1, column) +
                                         m(2, column) * m(2, column));
        // A column of near-zero length is left unscaled, which avoids dividing by zero.
        const bool scale = std::fabs(length) > 1e-6;
        for (int row = 0; row < 3; ++row)
            a[row][column] = scale ? m(row, column) / length : m(row, column);
    }
    const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    // Expansion along row 0, reusing c00 to c02 as the first row of cofactors.
    const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    if (std::fabs(det) < 1e-5) {
        out.makeIdentity();
        return false;
    }
    const double cofactors[3][3] = {
        {c00, c01, c02},
        {a[0][2] * a[2][1] - a[0][1] * a[2][2], a[0][0] * a[2][2] - a[0][2] * a[2][0],
         a[0][1] * a[2][0] - a[0][0] * a[2][1]},
        {a[0][1] * a[1][2] - a[0][2] * a[1][1], a[0][2] * a[1][0] - a[0][0] * a[1][2],
         a[0][0] * a[1][1] - a[0][1] * a[1][0]},
    };
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out(row, column) = cofactors[row][column] / det;
    return true;
}

}  // namespace model
