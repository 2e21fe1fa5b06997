#include "shapes/line_shape.h"

#include <cmath>

#include <fmt/format.h>

#include "class_registry.h"
#include "kx/exception.h"
#include "kx/utf8.h"
#include "nodes/render_node.h"
#include "shapes/content_transform.h"

namespace {

bool withinTolerance(const osg::Vec3f& a, const osg::Vec3f& b, float tolerance) {
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return false;
    }
    return true;
}

model::VertexFormat lineFormat() {
    model::VertexFormat format;
    format[model::Position0] = 4;
    format[model::Color0] = 3;
    return format;
}

bool hasTextureCoordinates(const model::PropertiesSet& material) {
    for (std::uint32_t entry : material.textureChannels.entries) {
        if (entry != model::kNoChannel)
            return true;
    }
    return false;
}

}  // namespace

std::uint32_t findOrAddLineVertex(kx::vector<LineVertex>& vertices, const LineVertex& vertex) {
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        if (withinTolerance(vertices[i].position, vertex.position, 1e-6f) &&
            withinTolerance(vertices[i].color, vertex.color, 1e-5f))
            return static_cast<std::uint32_t>(i);
    }
    vertices.push_back(vertex);
    return static_cast<std::uint32_t>(vertices.size() - 1);
}

void exportLineShape(ShapeExportContext& context, const model::Ref<model::Node>& parent, INode* node,
                     ShapeObject* shape, TimeValue t) {
    const DWORD wire = node->GetWireColor();
    const osg::Vec3f color(float((wire & 0xff) / 255.0), float(((wire >> 8) & 0xff) / 255.0),
                           float(((wire >> 16) & 0xff) / 255.0));
    kx::vector<LineVertex> vertices;
    kx::vector<std::uint32_t> indices;
    for (int curve = 0; curve < shape->NumberOfCurves(t); ++curve) {
        for (int piece = 0; piece < shape->NumberOfPieces(t, curve); ++piece) {
            for (float end : {0.0f, 1.0f}) {
                const Point3 p = shape->InterpPiece3D(t, curve, piece, end, PARAM_SIMPLE);
                indices.push_back(findOrAddLineVertex(vertices, {osg::Vec3f(p.x, p.y, p.z), color}));
            }
        }
    }
    if (vertices.empty())
        return;
    kx::vector<float> interleaved;
    interleaved.reserve(vertices.size() * 7);
    for (const LineVertex& v : vertices)
        interleaved.insert(interleaved.end(), {v.position.x(), v.position.y(), v.position.z(), 0.0f, v.color.x(),
                                               v.color.y(), v.color.z()});

    model::Ref<model::RenderNode> result = model::ClassRegistry::instance().create<model::RenderNode>();
    const model::MaterialPtr material =
        context.materials(node->GetMtl(), kLineObject, model::RenderNode::kClassName, node);
    auto* set = dynamic_cast<const model::PropertiesSet*>(material.get());
    if (!set)
        return;
    if (hasTextureCoordinates(*set))
        throw kx::ExtException(fmt::format("Unable to export line object '{0}'. The line cannot be exported because "
                                           "it has been assigned a material '{1}' with texture coordinates.",
                                           wide_to_utf8(node->GetName()), material->name),
                               __FILE__, __LINE__);
    // The keeper's material is shared with every other node of that host material.
    kx::Ptr<model::PropertiesSet> copy(new model::PropertiesSet(*set));
    copy->vertexFormat = lineFormat();
    result->setMaterial(copy);
    result->setGeometry(model::Vertices(interleaved, vertices.size(), copy->vertexFormat),
                        model::Indices(model::PrimitiveKind::Lines, indices));
    result->setControlNode(0, appendObjectOffsetNode(parent, node, t, true));
    result->setName(wide_to_utf8(node->GetName()).c_str());
    context.root->addRenderNode(result);
}
