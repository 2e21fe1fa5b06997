/*
 * Gathers a root's mesh render nodes and lists those that have a near-zero normal.
 */
#include "utils/zero_normals.h"

namespace model {

kx::vector<Ref<BaseMeshRenderNode>> collectMeshRenderNodes(const RootNode* root) {
    kx::vector<Ref<BaseMeshRenderNode>> out;
    for (const auto& node : root->renderNodes) {
        // Render nodes that are not mesh nodes fail the cast and are left out.
        if (auto* mesh = dynamic_cast<BaseMeshRenderNode*>(node.get()))
            out.push_back(Ref<BaseMeshRenderNode>(mesh));
    }
    return out;
}

kx::vector<std::string> findZeroNormalNodes(const RootNode* root) {
    kx::vector<std::string> names;
    for (const auto& node : collectMeshRenderNodes(root)) {
        const VertexAttribute* normals = node->getVertices().findAttribute(Normal0);
        if (!normals || normals->data.empty() || normals->size != 3)
            continue;
        const float* n = normals->data.data();
        // Floats left over after the last full triple are not checked.
        const std::size_t triples = normals->data.size() / 3;
        for (std::size_t i = 0; i < triples; ++i, n += 3) {
            const float squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            // The sum is formed in float. Example: (0.005, 0.005, 0.005) gives 0.000075, below
            // 0.0001, so the node is listed and the break ends its check.
            if (static_cast<double>(squared) < 0.0001) {
                names.push_back(node->getName());
                break;
            }
        }
    }
    return names;
}

}  // namespace model
