#include "meshes/export_vertex.h"

#include <cmath>

void ExportVertex::setNormal(float x, float y, float z) {
    normal.set(x, y, z);
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length > 0.0f)
        normal /= length;
}
