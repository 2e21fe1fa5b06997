// The triangle mesh of a host object at one time. When the object is not itself a triangle object the mesh
// belongs to a converted copy, which the holder deletes with release() on every way out.
#pragma once

#include "host/tri_object.h"

struct TriMeshRef {
    bool owned = false;
    TriObject* tri = nullptr;
    Mesh* mesh = nullptr;

    // True when there is a mesh with vertices and faces.
    bool hasGeometry() const;
    Mesh* getMesh() const { return mesh; }
    // Deletes the converted copy, if any; the reference is empty afterwards.
    void release();
};

namespace utils {

// Empty when the object cannot become a triangle object; otherwise its render normals are built.
void getTriMesh(TriMeshRef& out, Object* object, TimeValue t);

}  // namespace utils
