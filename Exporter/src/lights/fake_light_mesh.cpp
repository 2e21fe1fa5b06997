/*
 * Validates a fake-light mesh and measures it. The object becomes a triangle mesh; shape, texture
 * channel and material are checked in that order, the first failure going to the export error
 * list; flat meshes are then measured for size, centre and texture bounds. ReleaseOnExit frees any
 * converted copy on every return.
 */
#include "lights/fake_light_mesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <osg/Vec3d>

#include "errors/export_errors.h"
#include "helpers/matrices.h"
#include "helpers/tri_mesh.h"
#include "kx/utf8.h"

namespace {

constexpr Class_ID kMultiMaterialClassId{0x200, 0};

struct ReleaseOnExit {
    TriMeshRef& ref;
    ~ReleaseOnExit() { ref.release(); }
};

osg::Vec3f toVec(const Point3& p) { return osg::Vec3f(p.x, p.y, p.z); }

void measure(FakeLightMesh& result, INode* node, Mesh& mesh, TimeValue t) {
    // Corners are taken in world space at time 0, whatever t is.
    const osg::Matrixd world = utils::toMatrixd(node->GetObjectTM(0));
    double largest = 0.0;
    // The largest of the six corner distances is the diagonal; for a square of side 2 it is 2.828,
    // and 2.828 × 0.5 / √2 gives a size of 1, half the side.
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            const osg::Vec3d a = osg::Vec3d(toVec(mesh.getVert(i))) * world;
            const osg::Vec3d b = osg::Vec3d(toVec(mesh.getVert(j))) * world;
            largest = std::max(largest, (a - b).length());
        }
    }
    result.size = static_cast<float>(largest * 0.5 / std::sqrt(2.0));

    // The mean of the two triangle centres, carried from object space by the object's offset from
    // its node.
    const osg::Vec3d centre = (osg::Vec3d(toVec(mesh.FaceCenter(0))) + osg::Vec3d(toVec(mesh.FaceCenter(1)))) * 0.5;
    result.centre = osg::Vec3f(centre * utils::getObjectOffsetMatrix(node, t));

    osg::Vec2f lb(FLT_MAX, FLT_MAX), rt(-FLT_MAX, -FLT_MAX);
    // Bounds of the channel-1 texture vertices with v flipped to 1 − v; e.g. v from 0.2 to 0.9
    // gives 0.1 to 0.8.
    for (const UVVert& uv : mesh.Map(1).tv) {
        lb = osg::Vec2f(std::min(lb.x(), uv.x), std::min(lb.y(), 1.0f - uv.y));
        rt = osg::Vec2f(std::max(rt.x(), uv.x), std::max(rt.y(), 1.0f - uv.y));
    }
    result.lb = lb;
    result.rt = rt;
}

}  // namespace

FakeLightMesh analyzeFakeLightMesh(INode* node, Object* object, const char* nodeClassName, TimeValue t,
                                   const MaterialSource& materials) {
    FakeLightMesh result;
    TriMeshRef ref;
    ReleaseOnExit release{ref};
    utils::getTriMesh(ref, object, t);
    Mesh* mesh = ref.getMesh();
    if (!mesh)
        return result;
    const std::string name = wide_to_utf8(node->GetName());
    // Logs the message with the node name and returns the result as it stands, so failures before
    // the flatness check come back as NoLight.
    auto report = [&](const char* format, int line) {
        logExportError(format, name.c_str(), __FILE__, line);
        return result;
    };
    if (mesh->getNumVerts() != 4 || mesh->getNumFaces() != 2)
        return report("Fake light must be rectangle! Node: %s.\tFile: %s:%d.", __LINE__);
    if (mesh->getNumMaps() < 2)
        return report("Fake light must have 1 texture channel! Node: %s.\tFile: %s:%d.", __LINE__);
    if (mesh->Map(1).getNumVerts() == 0 || mesh->Map(1).getNumFaces() == 0)
        return report("Somthing wrong with texture channel! Node: %s.\tFile: %s:%d.", __LINE__);
    Mtl* material = node->GetMtl();
    if (material && material->ClassID() == kMultiMaterialClassId)
        return report("Multimesh isn't supported! Node: %s.\tFile: %s:%d.", __LINE__);
    result.material = materials(material, kMeshObject, nodeClassName, node);
    if (!result.material)
        return report("Can't create material! Node: %s.\tFile: %s:%d.", __LINE__);

    osg::Vec3f first = toVec(mesh->FaceNormal(0, TRUE));
    osg::Vec3f second = toVec(mesh->FaceNormal(1, TRUE));
    first.normalize();
    second.normalize();
    result.normal = first;
    result.normal.normalize();
    for (int i = 0; i < 3; ++i) {
        // Written as a negated <= so a NaN component also counts as not flat; NotFlat is set
        // before report, so the returned result keeps it along with the material.
        if (!(std::fabs(first[i] - second[i]) <= 1e-5f)) {
            result.outcome = FakeLightMesh::NotFlat;
            return report("Fake light mesh must be flat! Node: %s.\tFile: %s:%d.", __LINE__);
        }
    }
    measure(result, node, *mesh, t);
    result.outcome = FakeLightMesh::Measured;
    return result;
}
