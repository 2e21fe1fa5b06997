#include "meshes/vertex_normal.h"

namespace {

osg::Vec3d toVec3d(const Point3& p) { return {p.x, p.y, p.z}; }

}  // namespace

osg::Vec3d getVertexNormal(const Mesh& mesh, int face, const RVertex& vertex) {
    if (vertex.rFlags & SPECIFIED_NORMAL)
        return toVec3d(vertex.rn.getNormal());
    const DWORD faceBits = mesh.faces[face].getSmGroup();
    const DWORD count = vertex.rFlags & NORCT_MASK;
    if (count == 1 && (vertex.rn.getSmGroup() & faceBits) != 0)
        return toVec3d(vertex.rn.getNormal());
    if (count > 1) {
        for (DWORD k = 0; k < count && k < vertex.ern.size(); ++k)
            if (vertex.ern[k].getSmGroup() & faceBits)
                return toVec3d(vertex.ern[k].getNormal());
    }
    const osg::Vec3d faceNormal = toVec3d(mesh.getFaceNormal(face));
    if (faceNormal.length() < 0.0001)
        return {0.0, 1.0, 0.0};
    return faceNormal;
}
