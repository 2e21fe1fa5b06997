#include "meshes/collision_shell.h"

#include <algorithm>
#include <utility>

#include "class_registry.h"
#include "errors/export_errors.h"
#include "helpers/scene_lookups.h"
#include "kx/exception.h"
#include "meshes/face_corners.h"
#include "meshes/mesh_nodes.h"

void exportCollisionShell(GeometryExport& context, model::Ref<model::Node> parent, INode* node,
                          const TriMeshRef& mesh, TimeValue t) {
    const std::string name = utf8Name(node);
    if (utils::findSkinModifier(node)) {
        logExportError("You can't use morphing and skeletal animation in collision shell. Node: %s.\tFile: %s:%d.",
                       name.c_str(), __FILE__, __LINE__);
        return;
    }
    auto shell = model::ClassRegistry::instance().create<model::ShellNode>();
    try {
        model::VertexFormat format;
        format[model::Position0] = 3;
        ExportVertices records;
        ExportIndices indices;
        appendMeshCorners(node, t, *mesh.getMesh(), records, indices);
        auto transform = appendObjectOffset(parent, node, t, name);
        model::Vertices vertices = buildVertices(format, records);
        shell->setGeometry(format, std::move(vertices), model::Indices(model::PrimitiveKind::Triangles, std::move(indices)));
        shell->setControlNode(0, model::Ref<model::Node>(transform.get()));
        shell->setName(name.c_str());
        context.root.addShellNode(model::Ref<model::BaseShellNode>(shell.get()));
    } catch (const kx::ExtException& e) {
        logExportError("%s Node: %s.\tFile: %s:%d.", e.what(), name.c_str(), __FILE__, __LINE__);
        auto& shells = context.root.shellNodes;
        const auto isShell = [&](const auto& s) { return s.get() == shell.get(); };
        shells.erase(std::remove_if(shells.begin(), shells.end(), isShell), shells.end());
    }
}
