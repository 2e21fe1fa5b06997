// Loops over the many small meshes of a model wait on each mesh's memory in turn: its node, then its arrays, which
// lie all over the heap. prefetchMeshesAhead(list, i), called at the top of turn i, asks for what the next turns
// will read, a step further each: the node's first line four ahead, the line of its attribute list (inside the node
// for up to five attributes) and its indices two ahead, the attribute data one ahead. Only hints: it reads what the
// loop itself would read, and nothing changes.
#pragma once

#include <cstddef>

#include "kx/containers.h"
#include "nodes/render_node.h"

namespace model {

inline const BaseMeshRenderNode* meshOf(const BaseMeshRenderNode* node) { return node; }
inline const BaseMeshRenderNode* meshOf(const BaseRenderNode* node) {
    return dynamic_cast<const BaseMeshRenderNode*>(node);
}

template <class T>
void prefetchMeshesAhead(const kx::vector<Ref<T>>& list, std::size_t i) {
    if (i + 4 < list.size())
        __builtin_prefetch(list[i + 4].get());
    if (i + 2 < list.size()) {
        if (const BaseMeshRenderNode* mesh = meshOf(list[i + 2].get())) {
            const Vertices& vertices = mesh->getVertices();
            if (!vertices.empty())
                __builtin_prefetch(&*vertices.begin());
            __builtin_prefetch(mesh->getIndices().indices.data());
        }
    }
    if (i + 1 < list.size()) {
        if (const BaseMeshRenderNode* mesh = meshOf(list[i + 1].get()))
            for (const auto& entry : mesh->getVertices())
                __builtin_prefetch(entry.second.data.data());
    }
}

}  // namespace model
