// Jobs over the mesh nodes of a model: a worker names its items (the root's render or shell list) and what
// it does with each node, and counts what it did. The counters are atomic, but runWorker processes the
// items one after another on the calling thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "nodes/render_node.h"
#include "nodes/root_node.h"
#include "nodes/shell_node.h"

namespace model {

class WorkerNode {
public:
    virtual ~WorkerNode() = default;
    virtual void processAt(std::uint32_t i) = 0;
    virtual std::size_t count() const = 0;

    std::uint32_t counter1() const { return counter1_.load(); }
    std::uint32_t counter2() const { return counter2_.load(); }

protected:
    explicit WorkerNode(RootNode* root) : root_(root) {}
    void add(std::uint32_t first, std::uint32_t second) {
        counter1_.fetch_add(first);
        counter2_.fetch_add(second);
    }

    RootNode* root_;

private:
    std::atomic<std::uint32_t> counter1_{0};
    std::atomic<std::uint32_t> counter2_{0};
};

// Over the root's render list; fake-light nodes are skipped.
class WorkerRenderNode : public WorkerNode {
public:
    void processAt(std::uint32_t i) override;
    std::size_t count() const override { return root_->renderNodes.size(); }
    virtual void process(BaseMeshRenderNode& node) = 0;

protected:
    using WorkerNode::WorkerNode;
};

// Over the root's shell list; only plain shell nodes are processed.
class WorkerShellNode : public WorkerNode {
public:
    void processAt(std::uint32_t i) override;
    std::size_t count() const override { return root_->shellNodes.size(); }
    virtual void process(ShellNode& node) = 0;

protected:
    using WorkerNode::WorkerNode;
};

// Items 0 to count() - 1, the count read once.
void runWorker(WorkerNode& worker);

}  // namespace model
