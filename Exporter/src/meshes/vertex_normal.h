// The normal of one face corner from the host mesh's render normals (built by the caller): a specified normal as
// given, else the render normal that shares a smoothing bit with the face, else the face normal, else (0, 1, 0)
// for a degenerate face. Not normalised.
#pragma once

#include <osg/Vec3d>

#include "host/mesh.h"

osg::Vec3d getVertexNormal(const Mesh& mesh, int face, const RVertex& vertex);

// The render normal of the vertex that the corner takes, or null where it takes the face normal.
const RNormal* findRenderNormal(const Mesh& mesh, int face, const RVertex& vertex);
