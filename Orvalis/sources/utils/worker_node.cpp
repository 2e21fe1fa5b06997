/*
 * Runs a worker's step over the root's render or shell list, in index order.
 */
#include "utils/worker_node.h"

#include "nodes/mesh_prefetch.h"

namespace model {

void WorkerRenderNode::processAt(std::uint32_t i) {
    prefetchMeshesAhead(root_->renderNodes, i);
    // Render nodes that are not mesh nodes fail the cast and are skipped.
    if (auto* node = dynamic_cast<BaseMeshRenderNode*>(root_->renderNodes[i].get()))
        process(*node);
}

void WorkerShellNode::processAt(std::uint32_t i) {
    BaseShellNode* node = root_->shellNodes[i].get();
    // The type tag is checked first, so the static_cast only sees plain shell nodes.
    if (node->getType() == NodeType::ShellNode)
        process(static_cast<ShellNode&>(*node));
}

void runWorker(WorkerNode& worker) {
    const std::size_t n = worker.count();
    for (std::size_t i = 0; i < n; ++i)
        worker.processAt(static_cast<std::uint32_t>(i));
}

}  // namespace model
