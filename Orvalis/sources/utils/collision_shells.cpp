/*
 * Turns render nodes that carry a property named "material" into collision shells.
 * convertRenderNodesToShells sends skin nodes to convertSkinToShellSkin and plain render nodes to
 * convertRenderToShell. It adds each resulting shell to the root and removes the converted nodes
 * in a single call after the loop. materialFormat supplies the vertex format of a node's material
 * when that material is a PropertiesSet.
 */
#include "utils/collision_shells.h"

#include "class_registry.h"
#include "property_list.h"
#include "utils/root_lists.h"

namespace model {

namespace {

const VertexFormat* materialFormat(const BaseRenderNode& node) {
    const auto* material = dynamic_cast<const PropertiesSet*>(node.material.get());
    return material ? &material->vertexFormat : nullptr;
}

}  // namespace

void convertRenderNodesToShells(RootNode* root) {
    kx::vector<const BaseRenderNode*> converted;
    for (const Ref<BaseRenderNode>& node : root->renderNodes) {
        if (!findProperty(node->getProperties(), "material"))
            continue;
        Ref<BaseShellNode> shell;
        // Node types other than skin and plain render nodes get no shell and stay in the render
        // list.
        if (node->getType() == NodeType::SkinNode)
            shell = convertSkinToShellSkin(static_cast<const SkinNode&>(*node));
        else if (node->getType() == NodeType::RenderNode)
            shell = convertRenderToShell(static_cast<const RenderNode&>(*node));
        if (!shell)
            continue;
        root->addShellNode(shell);
        converted.push_back(node.get());
    }
    // Removal waits until the loop ends, so the render list being iterated is not reordered
    // mid-walk.
    removeFromRenderList(root, converted);
}

Ref<ShellNode> convertRenderToShell(const RenderNode& node) {
    const VertexFormat* format = materialFormat(node);
    // A material that is not a property set, or whose format has no normals (Normal0 size 0),
    // gives no shell.
    if (!format || (*format)[Normal0] == 0)
        return {};
    VertexFormat wanted;
    // Positions are requested with four components, the fourth being the control index, and are
    // cut back to three at the setSize call below.
    wanted[Position0] = 4;
    wanted[Normal0] = 3;
    std::optional<Vertices> vertices = node.getVertices().extract(wanted);
    if (!vertices)
        return {};
    // The control index has no meaning in a shell of one control node.
    (*vertices)[Position0].setSize(3);
    VertexFormat shellFormat;
    shellFormat[Position0] = 3;
    shellFormat[Normal0] = 3;
    Ref<ShellNode> shell = ClassRegistry::instance().create<ShellNode>();
    shell->setGeometry(shellFormat, *vertices, node.getIndices());
    shell->setControlNode(0, node.getControlNode(0));
    return shell;
}

Ref<ShellSkinNode> convertSkinToShellSkin(const SkinNode& node) {
    Ref<ShellSkinNode> shell = ClassRegistry::instance().create<ShellSkinNode>();
    // The material's format is preferred; without one, the format is read back from the skin's own
    // vertices.
    if (const VertexFormat* format = materialFormat(node))
        shell->vertexFormat = *format;
    else
        node.getVertices().getFormat(shell->vertexFormat);
    shell->indexData = node.getIndices();
    shell->vertices = node.getVertices();
    shell->bones = node.bones;
    shell->setBoundingBox(node.boundingBox);
    shell->damageArgument = node.getDamageArgument(0);
    return shell;
}

}  // namespace model
