// Vertex welding: drops the vertices no index uses, merges vertices whose components all agree within a
// tolerance (the fourth float bitwise), rewrites the indices and removes the triangles that became
// degenerate. A merged vertex takes its representative's values; nothing is averaged. An index that names
// no vertex throws std::out_of_range before anything changes.
#pragma once

#include <cstdint>
#include <utility>

#include "indices.h"
#include "nodes/root_node.h"
#include "utils/worker_node.h"
#include "vertices.h"

namespace model {

// Welds every mesh render node (degenerate faces removed), drops render nodes without faces, then the
// same for plain shell nodes and empty shells. {unused vertices removed + merges, degenerate faces removed}.
std::pair<std::uint32_t, std::uint32_t> weldVertices(RootNode* root, float tolerance);

// Unused vertices removed plus merges made (a vertex claimed twice counts twice).
std::uint32_t weldMesh(Vertices& vertices, Indices& indices, float tolerance);

// Vertices removed; the rest keep their order and the indices follow them.
std::uint32_t removeUnusedVertices(Vertices& vertices, Indices& indices);

class ExtremeWorkerRenderNode : public WorkerRenderNode {
public:
    ExtremeWorkerRenderNode(RootNode* root, float tolerance) : WorkerRenderNode(root), tolerance_(tolerance) {}
    void process(BaseMeshRenderNode& node) override;

private:
    float tolerance_;
};

class ExtremeWorkerShellNode : public WorkerShellNode {
public:
    ExtremeWorkerShellNode(RootNode* root, float tolerance) : WorkerShellNode(root), tolerance_(tolerance) {}
    void process(ShellNode& node) override;

private:
    float tolerance_;
};

}  // namespace model
