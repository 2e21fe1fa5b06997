/*
 * Appends the corner records and indices of a mesh's faces, one face at a time, in the layout that
 * cornerRecord describes.
 */
#include "meshes/face_corners.h"

#include "helpers/matrices.h"

void appendFaceCorners(const Mesh& mesh, int face, const CornerOrder& order, ExportVertices& records,
                       ExportIndices& indices) {
    const std::uint32_t first = std::uint32_t(records.size());
    const Face& f = mesh.faces[face];
    // Corners go in as 2, 1, 0, so cornerRecord(first, k) = first + 2 - k finds corner k: with
    // first 9, corner 0 sits at record 11 and corner 2 at record 9.
    for (int k = 2; k >= 0; --k) {
        const Point3& p = mesh.verts[f.v[k]];
        ExportVertex& record = records.emplace_back();
        record.position.set(p.x, p.y, p.z);
    }
    indices.push_back(cornerRecord(first, order.a));
    indices.push_back(cornerRecord(first, order.b));
    indices.push_back(cornerRecord(first, order.c));
}

void appendMeshCorners(INode* node, TimeValue t, const Mesh& mesh, ExportVertices& records, ExportIndices& indices) {
    CornerOrder order;
    // The winding is read once per mesh and used for every face.
    utils::getFaceCornerOrder(node, t, order.a, order.b, order.c);
    // Both lists grow by three entries per face, so room for all faces is reserved up front.
    records.reserve(records.size() + 3 * std::size_t(mesh.getNumFaces()));
    indices.reserve(indices.size() + 3 * std::size_t(mesh.getNumFaces()));
    for (int f = 0; f < mesh.getNumFaces(); ++f)
        appendFaceCorners(mesh, f, order, records, indices);
}
