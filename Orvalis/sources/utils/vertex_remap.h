// Vertex de-duplication: vertices equal in every byte become one, numbered in order of first use by the
// index list; vertices that no index uses are dropped. The index count never changes. Vertices of up to 256
// bytes go through the mesh optimisation library, larger ones through an own pass with the same result.
// An index that names no vertex, or a mesh without vertices, throws std::out_of_range.
#pragma once

#include <cstdint>
#include <utility>

#include "kx/containers.h"
#include "nodes/root_node.h"
#include "utils/worker_node.h"

namespace model {

// The working copy of one mesh.
struct RemapMesh {
    kx::vector<std::uint32_t> indices;
    kx::vector<float> vertices;  // interleaved
    std::uint32_t vertexCount = 0;
    std::uint32_t vertexSize = 0;  // bytes
    bool changed = false;
};

// Numbers vertices so that those equal in every byte share a number, new numbers in order of first use by the
// index list (a multiple of 3 long), or by vertex order when indices is null and indexCount is the vertex count.
// A vertex no index names gets ~0u. Returns how many numbers were given.
std::size_t generateExactRemap(std::uint32_t* remap, const std::uint32_t* indices, std::size_t indexCount,
                               const float* vertices, std::size_t vertexCount, std::size_t vertexSize);

// {vertices removed, indices removed (always 0)}; the mesh changes only when a vertex goes.
std::pair<std::uint32_t, std::uint32_t> remapDuplicateVertices(RemapMesh& mesh);

// Every mesh render node, then every plain shell node. {vertices removed, 0}.
std::pair<std::uint32_t, std::uint32_t> removeDuplicateVertices(RootNode* root);

class RemapWorkerRenderNode : public WorkerRenderNode {
public:
    explicit RemapWorkerRenderNode(RootNode* root) : WorkerRenderNode(root) {}
    void process(BaseMeshRenderNode& node) override;
};

class RemapWorkerShellNode : public WorkerShellNode {
public:
    explicit RemapWorkerShellNode(RootNode* root) : WorkerShellNode(root) {}
    void process(ShellNode& node) override;
};

}  // namespace model
