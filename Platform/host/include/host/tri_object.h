// The triangle object, and a geometry object that is not one and converts to a new copy. Every triangle object
// alive is counted, so tests see that a converted copy was deleted.
#pragma once

#include "host/mesh.h"
#include "host/object.h"

class HOSTSTUB_API TriObject : public Object {
public:
    TriObject();
    explicit TriObject(const Mesh& m);
    ~TriObject() override;

    int CanConvertToType(Class_ID cid) override { return cid == TRIOBJECT_CLASS_ID; }
    // Itself for the triangle class.
    Object* ConvertToType(TimeValue t, Class_ID cid) override;

    Mesh& GetMesh() { return mesh; }

    Mesh mesh;
};

namespace hoststub {

// Geometry kept as triangles but of another class: each conversion to a triangle object is a new copy.
class HOSTSTUB_API ConvertibleObject : public Object {
public:
    explicit ConvertibleObject(const Mesh& m, Class_ID cid = Class_ID(0x5a6e1c01, 0x0d2b4e7f))
        : Object(GEOMOBJECT_CLASS_ID, cid), mesh(m) {}

    int CanConvertToType(Class_ID cid) override { return cid == TRIOBJECT_CLASS_ID; }
    Object* ConvertToType(TimeValue t, Class_ID cid) override;

    Mesh mesh;
};

namespace testing {
// Triangle objects currently alive.
HOSTSTUB_API int live_tri_objects();
}  // namespace testing

}  // namespace hoststub
