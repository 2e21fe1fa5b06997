#include "shapes/origin_marker.h"

#include "host/interface.h"
#include "kx/utf8.h"

bool readOrigin(ShapeExportContext& context, INode* node) {
    if (wide_to_utf8(node->GetName()) != "ORIGIN")
        return false;
    const Point3 position = node->GetNodeTM(GetCOREInterface()->GetTime()).GetTrans();
    context.origin = osg::Vec3d(position.x, position.y, position.z);
    return true;
}
