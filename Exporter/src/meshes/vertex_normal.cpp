/*
 * Picks a face corner's normal from its render vertex. findRenderNormal chooses among the render
 * normals by smoothing bits, and getVertexNormal falls back to the face normal.
 */
#include "meshes/vertex_normal.h"

namespace {

osg::Vec3d toVec3d(const Point3& p) { return {p.x, p.y, p.z}; }

}  // namespace

const RNormal* findRenderNormal(const Mesh& mesh, int face, const RVertex& vertex) {
    if (vertex.rFlags & SPECIFIED_NORMAL)
        return &vertex.rn;
    const DWORD faceBits = mesh.faces[face].getSmGroup();
    const DWORD count = vertex.rFlags & NORCT_MASK;
    if (count == 1 && (vertex.rn.getSmGroup() & faceBits) != 0)
        return &vertex.rn;
    // Only the first count entries are searched, capped by the size of ern; the first normal that
    // shares a bit with the face wins.
    if (count > 1) {
        for (DWORD k = 0; k < count && k < vertex.ern.size(); ++k)
            if (vertex.ern[k].getSmGroup() & faceBits)
                return &vertex.ern[k];
    }
    return nullptr;
}

osg::Vec3d getVertexNormal(const Mesh& mesh, int face, const RVertex& vertex) {
    if (const RNormal* normal = findRenderNormal(mesh, face, vertex))
        return toVec3d(normal->getNormal());
    const osg::Vec3d faceNormal = toVec3d(mesh.getFaceNormal(face));
    if (faceNormal.length() < 0.0001)
        return {0.0, 1.0, 0.0};
    return faceNormal;
}
