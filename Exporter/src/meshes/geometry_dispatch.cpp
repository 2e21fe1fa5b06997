/*
 * Turns one host geometry node into model content: exportGeometryNode checks the TYPE flags, gets
 * the triangle mesh once and hands it to each export its flags ask for. Render nodes come per used
 * sub-material through exportRenderNode, which fills a render-node list and a parallel list of
 * smoothing lists. exportRenderNodes adds them all to the root and, for smoothed nodes, pairs them
 * with the smoother. The GCollision export reuses that path but keeps only the first node, tagged
 * with a "material" string property.
 */
#include "meshes/geometry_dispatch.h"

#include "class_registry.h"
#include "errors/export_errors.h"
#include "meshes/collision_shell.h"
#include "meshes/mesh_nodes.h"
#include "meshes/water_mask.h"
#include "properties.h"

namespace {

// Releases the mesh on every way out.
struct HeldMesh {
    // Runs on each return below, the early ones included, so the mesh from getTriMesh is released
    // once whichever exports ran.
    ~HeldMesh() { ref.release(); }
    TriMeshRef ref;
};

void exportRenderNodes(GeometryExport& context, const model::Ref<model::Node>& parent, INode* node, Mtl* material,
                       Mesh& mesh, const NodeParams& params, TimeValue t, const SkinBox& skinBox) {
    SmoothingLists smoothingLists;
    RenderNodeList renderNodes;
    // Each sub-material gets its own render node, told the sub-material count and its own index;
    // empty sub-material slots are skipped but still counted.
    if (material->ClassID() == MULTI_CLASS_ID) {
        const std::uint32_t count = std::uint32_t(material->NumSubMtls());
        for (std::uint32_t i = 0; i < count; ++i)
            if (Mtl* sub = material->GetSubMtl(int(i)))
                exportRenderNode(context, parent, node, sub, count, i, mesh, params, t, smoothingLists, renderNodes,
                                 skinBox);
    } else {
        exportRenderNode(context, parent, node, material, 1, 0, mesh, params, t, smoothingLists, renderNodes,
                         skinBox);
    }
    for (const auto& renderNode : renderNodes)
        context.root.addRenderNode(renderNode);
    // Pairs the i-th smoothing list with the i-th render node, so exportRenderNode has to append
    // the two lists in step.
    if (params.smooth)
        for (std::size_t i = 0; i < smoothingLists.size(); ++i)
            context.smoother.addNode(renderNodes[i], smoothingLists[i]);
}

}  // namespace

void exportGeometryNode(GeometryExport& context, model::Ref<model::Node> parent, INode* node, Object* object,
                        const NodeParams& params, TimeValue t, const SkinBox& skinBox) {
    const std::string name = utf8Name(node);
    // Logged only; the export goes on to the flag check below.
    if (params.type & NODE_IK_BONE)
        logExportError("You should use type 'ik_bone' only in bones. Node '%s'.\tFile: %s:%d.", name.c_str(),
                       __FILE__, __LINE__);
    // Any bit outside the four geometry words stops the whole node before the mesh is even
    // fetched.
    if (params.type & ~kGeometryNodeFlags) {
        logExportError("Unknown flag in node %s. Expected 'renderable' or/and 'collision_shell'.\tFile: %s:%d.",
                       name.c_str(), __FILE__, __LINE__);
        return;
    }
    HeldMesh mesh;
    utils::getTriMesh(mesh.ref, object, t);
    // A mesh without geometry exports nothing and logs nothing.
    if (!mesh.ref.hasGeometry())
        return;
    if (params.type & NODE_WATER_MASK)
        exportWaterMask(context, parent, node, mesh.ref, t);
    if (params.type & NODE_COLLISION_SHELL)
        exportCollisionShell(context, parent, node, mesh.ref, t);
    // A GCollision without a material returns here, so the render nodes are skipped too, while a
    // water mask or collision shell asked for alongside it has already been exported.
    if (params.type & NODE_GCOLLISION_SHELL) {
        Mtl* material = node->GetMtl();
        if (!material) {
            logExportError("Object %s is a GCollision but has no material assigned. Please set a material and try "
                           "again.\tFile: %s:%d.",
                           name.c_str(), __FILE__, __LINE__);
            return;
        }
        exportGCollisionShell(context, params, parent, node, material, *mesh.ref.getMesh(), t, skinBox);
    }
    // No TYPE word at all (type 0) counts as renderable; a node without a material then yields no
    // render nodes and no error.
    if ((params.type & NODE_RENDERABLE) || params.type == 0) {
        if (Mtl* material = node->GetMtl())
            exportRenderNodes(context, parent, node, material, *mesh.ref.getMesh(), params, t, skinBox);
    }
}

void exportGCollisionShell(GeometryExport& context, const NodeParams& params, model::Ref<model::Node> parent,
                           INode* node, Mtl* material, Mesh& mesh, TimeValue t, const SkinBox& skinBox) {
    SmoothingLists smoothingLists;
    RenderNodeList renderNodes;
    // Exports with a single material slot (count 1, index 0), and the smoothing lists are dropped,
    // so GCollision nodes are never smoothed.
    exportRenderNode(context, parent, node, material, 1, 0, mesh, params, t, smoothingLists, renderNodes, skinBox);
    if (renderNodes.empty())
        return;
    const std::string value = model::getString(params.properties, "material", "steel");
    // Only the first render node is kept and added to the root; any others are discarded, and a
    // node of any type other than RenderNode or SkinNode adds nothing.
    const model::Ref<model::BaseRenderNode>& first = renderNodes.front();
    const std::uint32_t type = first->getType();
    if (type != model::NodeType::RenderNode && type != model::NodeType::SkinNode)
        return;
    auto property = model::ClassRegistry::instance().create<model::StringProperty>("material", value.c_str());
    model::addProperty(first->getProperties(), model::Ref<model::IProperty>(property.get()));
    context.root.addRenderNode(first);
}
