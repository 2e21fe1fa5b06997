// The normal matrix of a transform: the inverse transpose of its column-normalised upper 3x3.
#pragma once

#include <osg/Matrixd>

namespace model {

// False and out := identity when that 3x3 is singular within 1e-5. Otherwise true and only the upper 3x3 of
// out is set; callers pass out as the identity.
bool getNormalMatrix(const osg::Matrixd& m, osg::Matrixd& out);

}  // namespace model
