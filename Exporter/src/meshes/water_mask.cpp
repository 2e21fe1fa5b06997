/*
 * Exports a node's mesh as a water mask. The face corners are gathered into records, each normal
 * is overwritten with (0, 1, 0), and the records are packed into a render node whose control node
 * is the object-offset transform. The render node joins the root last, so a throw before that
 * leaves nothing to remove.
 */
#include "meshes/water_mask.h"

#include <algorithm>
#include <utility>

#include "class_registry.h"
#include "errors/export_errors.h"
#include "helpers/scene_lookups.h"
#include "kx/exception.h"
#include "meshes/face_corners.h"
#include "meshes/mesh_nodes.h"

void exportWaterMask(GeometryExport& context, model::Ref<model::Node> parent, INode* node, const TriMeshRef& mesh,
                     TimeValue t) {
    const std::string name = utf8Name(node);
    // This check runs before the render node is created, so a skinned node costs only one logged
    // error.
    if (utils::findSkinModifier(node)) {
        logExportError("You can't use morphing and skeletal animation in water mask. Node: %s.\tFile: %s:%d.",
                       name.c_str(), __FILE__, __LINE__);
        return;
    }
    auto renderNode = model::ClassRegistry::instance().create<model::RenderNode>();
    try {
        kx::Ptr<model::PropertiesSet> material(new model::PropertiesSet);
        material->vertexFormat[model::Position0] = 4;
        material->vertexFormat[model::Normal0] = 3;
        ExportVertices records;
        ExportIndices indices;
        appendMeshCorners(node, t, *mesh.getMesh(), records, indices);
        for (ExportVertex& record : records)
            record.setNormal(0.0f, 1.0f, 0.0f);
        auto transform = appendObjectOffset(parent, node, t, name);
        model::Vertices vertices = buildVertices(material->vertexFormat, records);
        material->setName("water_mask_material");
        material->setMaterialName("def_material");
        renderNode->setMaterial(material);
        renderNode->setGeometry(std::move(vertices), model::Indices(model::PrimitiveKind::Triangles, std::move(indices)));
        renderNode->setName(name.c_str());
        renderNode->setWaterMask(1);
        renderNode->setControlNode(0, model::Ref<model::Node>(transform.get()));
        context.root.addRenderNode(model::Ref<model::BaseRenderNode>(renderNode.get()));
    } catch (const kx::ExtException& e) {
        logExportError("%s Node: %s.\tFile: %s:%d.", e.what(), name.c_str(), __FILE__, __LINE__);
        // Matching by pointer removes only this node, and if the throw came before it was added,
        // nothing matches. Other exception types are not caught here and pass to the caller.
        auto& nodes = context.root.renderNodes;
        const auto isMask = [&](const auto& n) { return n.get() == renderNode.get(); };
        nodes.erase(std::remove_if(nodes.begin(), nodes.end(), isMask), nodes.end());
    }
}
