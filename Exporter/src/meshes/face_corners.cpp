#include "meshes/face_corners.h"

void appendFaceCorners(const Mesh& mesh, int face, const CornerOrder& order, ExportVertices& records,
                       ExportIndices& indices) {
    const std::uint32_t first = std::uint32_t(records.size());
    const Face& f = mesh.faces[face];
    for (int k = 2; k >= 0; --k) {
        const Point3& p = mesh.verts[f.v[k]];
        ExportVertex& record = records.emplace_back();
        record.position.set(p.x, p.y, p.z);
    }
    indices.push_back(cornerRecord(first, order.a));
    indices.push_back(cornerRecord(first, order.b));
    indices.push_back(cornerRecord(first, order.c));
}
