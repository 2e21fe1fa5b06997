/*
 * Doubles the triangles of mesh render nodes whose material has culling 0, so that both faces
 * draw. Each such mesh gets a copy of its vertices with negated normals appended, plus a mirrored
 * copy of its index list that points at the new vertices.
 */
#include "utils/two_sided.h"

namespace model {

void makeTwoSided(RootNode* root) {
    for (const Ref<BaseRenderNode>& node : root->renderNodes) {
        // The material first: few materials are shared by many nodes, so most nodes are decided without a cast.
        const auto* material = dynamic_cast<const PropertiesSet*>(node->material.get());
        if (!material || material->culling != 0)
            continue;
        if (auto* mesh = dynamic_cast<BaseMeshRenderNode*>(node.get()))
            makeTwoSidedMesh(*mesh);
    }
}

void makeTwoSidedMesh(BaseMeshRenderNode& node) {
    Indices& indices = node.getIndices();
    // Only triangle lists are doubled; other primitive kinds are left unchanged.
    if (indices.kind != PrimitiveKind::Triangles)
        return;
    Vertices& vertices = node.getVertices();
    const auto n = static_cast<std::uint32_t>(vertices.getVertexCount());
    const kx::vector<std::uint32_t>& list = indices.indices;
    kx::vector<std::uint32_t> mirrored;
    mirrored.reserve(list.size());
    // The copy's indices are offset by the old vertex count, and their last two are swapped to
    // reverse the winding; for example, with 4 vertices, triangle (0, 1, 2) becomes (4, 6, 5).
    for (std::size_t i = 0; i < list.size(); i += 3) {
        mirrored.push_back(list[i] + n);
        mirrored.push_back(list[i + 2] + n);
        mirrored.push_back(list[i + 1] + n);
    }
    Vertices back = vertices;
    for (std::uint32_t semantic : {Normal0, Normal1}) {
        if (VertexAttribute* normals = back.findAttribute(semantic)) {
            for (float& value : normals->data)
                value = -value;
        }
    }
    vertices.append(back);
    indices.indices.insert(indices.indices.end(), mirrored.begin(), mirrored.end());
}

}  // namespace model
