#include "shapes/collision_line.h"

#include "class_registry.h"
#include "kx/utf8.h"
#include "nodes/shell_node.h"
#include "shapes/content_transform.h"

void exportCollisionLine(ShapeExportContext& context, const model::Ref<model::Node>& parent, INode* node,
                         ShapeObject* shape, TimeValue t) {
    kx::vector<model::Segment> segments;
    for (int curve = 0; curve < shape->NumberOfCurves(t); ++curve) {
        for (int piece = 0; piece < shape->NumberOfPieces(t, curve); ++piece) {
            const Point3 from = shape->InterpPiece3D(t, curve, piece, 0.0f, PARAM_SIMPLE);
            const Point3 to = shape->InterpPiece3D(t, curve, piece, 1.0f, PARAM_SIMPLE);
            segments.push_back({osg::Vec3f(from.x, from.y, from.z), osg::Vec3f(to.x, to.y, to.z)});
        }
    }
    if (segments.empty())
        return;
    model::Ref<model::SegmentsNode> result = model::ClassRegistry::instance().create<model::SegmentsNode>();
    result->setSegments(segments);
    result->setControlNode(0, appendObjectOffsetNode(parent, node, t, true));
    result->setName(wide_to_utf8(node->GetName()).c_str());
    context.root->addShellNode(result);
}
