/*
 * Holds a host object's triangle mesh at one time, tracking whether the TriObject is a converted
 * copy that release must delete.
 */
#include "helpers/tri_mesh.h"

bool TriMeshRef::hasGeometry() const {
    return tri && mesh && !mesh->verts.empty() && mesh->getNumVerts() != 0 && mesh->getNumFaces() != 0;
}

void TriMeshRef::release() {
    if (owned && tri)
        tri->DeleteThis();
    *this = TriMeshRef();
}

namespace utils {

void getTriMesh(TriMeshRef& out, Object* object, TimeValue t) {
    out = TriMeshRef();
    if (!object || !object->CanConvertToType(TRIOBJECT_CLASS_ID))
        return;
    out.tri = static_cast<TriObject*>(object->ConvertToType(t, TRIOBJECT_CLASS_ID));
    if (!out.tri)
        return;
    // When the conversion hands back the object itself it stays unowned, so release never deletes
    // the scene's own object.
    out.owned = out.tri != object;
    out.mesh = &out.tri->GetMesh();
    out.mesh->buildRenderNormals();
}

}  // namespace utils
