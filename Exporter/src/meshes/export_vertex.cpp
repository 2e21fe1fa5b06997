#include "meshes/export_vertex.h"

#include <cmath>
#include <initializer_list>

void ExportVertex::setNormal(float x, float y, float z) {
    normal.set(x, y, z);
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length > 0.0f)
        normal /= length;
}

bool ExportVertex::holdsNaN() const {
    for (const osg::Vec3f* v : {&position, &morphPosition, &normal, &morphNormal})
        if (v->isNaN())
            return true;
    for (const osg::Vec2f& uv : texCoords)
        if (uv.isNaN())
            return true;
    return false;
}
